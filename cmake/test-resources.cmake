# The tests that start a window or a browser take slots of a CTest resource, so that `ctest -j N` runs only a
# few of them side by side (each needs a few cores of its own) while the other tests fill the rest. A plain
# `ctest` in the build folder reads the resource file written here.
set(TREVANTO_WINDOW_TESTS 3 CACHE STRING "end-to-end tests (a real window each) that run side by side")
set(TREVANTO_BROWSER_TESTS 3 CACHE STRING "page tests (a headless Chromium each) that run side by side")
set(TREVANTO_RESOURCE_SPEC ${CMAKE_BINARY_DIR}/test-resources.json)
file(CONFIGURE OUTPUT ${TREVANTO_RESOURCE_SPEC} CONTENT [=[
{
  "version": { "major": 1, "minor": 0 },
  "local": [
    {
      "window": [{ "id": "xvfb", "slots": @TREVANTO_WINDOW_TESTS@ }],
      "browser": [{ "id": "chromium", "slots": @TREVANTO_BROWSER_TESTS@ }]
    }
  ]
}
]=] @ONLY)
set(CTEST_RESOURCE_SPEC_FILE ${TREVANTO_RESOURCE_SPEC})
