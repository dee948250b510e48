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
  set_tests_properties(page.unit PROPERTIES TIMEOUT 900)
  if(TREVANTO_BUILD_UI)
    # One CTest test per page-test file; a few run side by side (cmake/test-resources.cmake).
    file(GLOB TREVANTO_PAGE_TESTS CONFIGURE_DEPENDS ${TREVANTO_UI_DIR}/tests/page/*.page.test.ts)
    foreach(test_file ${TREVANTO_PAGE_TESTS})
      get_filename_component(name ${test_file} NAME)
      string(REPLACE ".page.test.ts" "" name ${name})
      add_test(NAME page.chromium.${name}
               COMMAND ${CMAKE_COMMAND} -E env NO_COLOR=1 ${NPM_EXECUTABLE} run --silent test:page -- ${test_file}
               WORKING_DIRECTORY ${TREVANTO_UI_DIR})
      set_tests_properties(page.chromium.${name} PROPERTIES TIMEOUT 600 RESOURCE_GROUPS "browser:1"
        ENVIRONMENT "TREVANTO_UI_DIST=${CMAKE_BINARY_DIR}/ui-dist;TREVANTO_CHROMIUM=/usr/bin/chromium")
    endforeach()
  endif()
endif()
