# Style checks run by CTest: C++ formatting and the include layers.
find_program(CLANG_FORMAT_EXECUTABLE clang-format)
if(CLANG_FORMAT_EXECUTABLE)
  add_test(NAME style.clang_format COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-format.sh)
else()
  message(WARNING "clang-format not found: the formatting check is not registered")
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME style.layers COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-layers.py)
