# Page tests: the C++ tests of the embedded assets, the page's Vitest suite, and the page tests in headless
# Chromium (playwright-core on /usr/bin/chromium) against the fake bridge.

if(TARGET trevanto_assets AND TARGET trevanto_tests)
  target_link_libraries(trevanto_tests PRIVATE trevanto_assets)
  target_compile_definitions(trevanto_tests PRIVATE TREVANTO_HAVE_ASSETS=1)
endif()

set(TREVANTO_UI_DIR ${CMAKE_CURRENT_SOURCE_DIR}/ui)
find_program(NPM_EXECUTABLE npm)
if(NPM_EXECUTABLE AND EXISTS ${TREVANTO_UI_DIR}/node_modules)
  add_test(NAME page.unit COMMAND ${CMAKE_COMMAND} -E env NO_COLOR=1 ${NPM_EXECUTABLE} test --silent WORKING_DIRECTORY ${TREVANTO_UI_DIR})
  set_tests_properties(page.unit PROPERTIES TIMEOUT 300)
  if(TREVANTO_BUILD_UI)
    add_test(NAME page.chromium COMMAND ${NPM_EXECUTABLE} run --silent test:page
             WORKING_DIRECTORY ${TREVANTO_UI_DIR})
    set_tests_properties(page.chromium PROPERTIES TIMEOUT 600
      ENVIRONMENT "TREVANTO_UI_DIST=${CMAKE_BINARY_DIR}/ui-dist;TREVANTO_CHROMIUM=/usr/bin/chromium")
  endif()
endif()
