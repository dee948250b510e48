# End-to-end tests of the real window (tests/e2e): trevanto-test under Xvfb with openbox, driven by
# WebKitWebDriver through selenium-webdriver (installed into tests/e2e by scripts/setup.sh).
if(NOT TARGET trevanto-test)
  return()
endif()

find_program(NODE_EXECUTABLE node REQUIRED)
set(TREVANTO_E2E_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e)
if(NOT EXISTS ${TREVANTO_E2E_DIR}/node_modules/selenium-webdriver)
  message(WARNING "tests/e2e/node_modules is missing: run scripts/setup.sh (the e2e tests will fail)")
endif()

# These run against any embedded page (the built one or the stand-in page); every other test drives the
# real page and is registered only when the build embeds it (see cmake/assets.cmake).
set(TREVANTO_E2E_ANY_PAGE app detached_map startup storage window_state)
if(TREVANTO_BUILD_UI OR EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui/dist/index.html)
  set(TREVANTO_E2E_PAGE_BUILT TRUE)
else()
  set(TREVANTO_E2E_PAGE_BUILT FALSE)
endif()

file(GLOB TREVANTO_E2E_TESTS CONFIGURE_DEPENDS ${TREVANTO_E2E_DIR}/*.test.mjs)
foreach(test_file ${TREVANTO_E2E_TESTS})
  get_filename_component(name ${test_file} NAME_WE)
  if(NOT TREVANTO_E2E_PAGE_BUILT AND NOT name IN_LIST TREVANTO_E2E_ANY_PAGE)
    message(STATUS "e2e.${name} needs the built page: not registered (TREVANTO_BUILD_UI=OFF, no ui/dist)")
    continue()
  endif()
  add_test(NAME e2e.${name}
    COMMAND ${NODE_EXECUTABLE} --test --test-reporter=spec ${test_file}
    WORKING_DIRECTORY ${TREVANTO_E2E_DIR})
  # Each test has its own X display and takes a window slot (cmake/test-resources.cmake).
  set_tests_properties(e2e.${name} PROPERTIES
    ENVIRONMENT "TREVANTO_TEST_BIN=$<TARGET_FILE:trevanto-test>"
    TIMEOUT 600
    RESOURCE_GROUPS "window:1")
endforeach()
