# Style checks run by CTest: C++ formatting.
find_program(CLANG_FORMAT_EXECUTABLE clang-format)
if(CLANG_FORMAT_EXECUTABLE)
  add_test(NAME style.clang_format COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-format.sh)
else()
  message(WARNING "clang-format not found: the formatting check is not registered")
endif()
