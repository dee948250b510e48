# Style checks run by CTest: C++ formatting, the include layers, the page's lint and formatting.
find_program(CLANG_FORMAT_EXECUTABLE clang-format)
if(CLANG_FORMAT_EXECUTABLE)
  add_test(NAME style.clang_format COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-format.sh)
else()
  message(WARNING "clang-format not found: the formatting check is not registered")
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME style.layers COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-layers.py)

# The page's lint (import boundaries, hook rules) and Prettier formatting.
find_program(STYLE_NPM_EXECUTABLE npm)
if(STYLE_NPM_EXECUTABLE AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui/node_modules)
  add_test(NAME style.page_eslint COMMAND ${CMAKE_COMMAND} -E env NO_COLOR=1 ${STYLE_NPM_EXECUTABLE} run --silent lint
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui)
  add_test(NAME style.page_prettier COMMAND ${CMAKE_COMMAND} -E env NO_COLOR=1 ${STYLE_NPM_EXECUTABLE} run --silent format:check
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ui)
  # Generous: on a loaded machine the lint takes several times its quiet 40 s.
  set_tests_properties(style.page_eslint style.page_prettier PROPERTIES TIMEOUT 900)
else()
  message(WARNING "npm or ui/node_modules not found: the page's lint and format checks are not registered")
endif()
