# The app views' bridge script: ui/src/lib/bridge*.ts bundled by npm (vite.bridge.config.ts) into one
# classic script and embedded as a C++ string (generated/bridge_script_text.h, kBridgeScriptText).

find_program(NPM_EXECUTABLE npm REQUIRED)
set(TREVANTO_BRIDGE_UI ${CMAKE_CURRENT_SOURCE_DIR}/ui)
set(TREVANTO_BRIDGE_DIST ${CMAKE_BINARY_DIR}/bridge-dist)
set(TREVANTO_BRIDGE_HEADER ${CMAKE_BINARY_DIR}/generated/bridge_script_text.h)
file(GLOB TREVANTO_BRIDGE_SOURCES CONFIGURE_DEPENDS ${TREVANTO_BRIDGE_UI}/src/lib/bridge*.ts)
list(FILTER TREVANTO_BRIDGE_SOURCES EXCLUDE REGEX "\\.test\\.ts$")

add_custom_command(
  OUTPUT ${TREVANTO_BRIDGE_DIST}/bridge.js
  COMMAND ${CMAKE_COMMAND} -E env --unset=NODE_ENV
          ${NPM_EXECUTABLE} run --silent build:bridge -- --outDir ${TREVANTO_BRIDGE_DIST} --logLevel warn
  WORKING_DIRECTORY ${TREVANTO_BRIDGE_UI}
  DEPENDS ${TREVANTO_BRIDGE_SOURCES} ${TREVANTO_BRIDGE_UI}/vite.bridge.config.ts ${TREVANTO_BRIDGE_UI}/package-lock.json
  COMMENT "Building the bridge script (npm run build:bridge)"
  VERBATIM)
add_custom_command(
  OUTPUT ${TREVANTO_BRIDGE_HEADER}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TREVANTO_BRIDGE_DIST}/bridge.js -DOUTPUT=${TREVANTO_BRIDGE_HEADER}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed-script.cmake
  DEPENDS ${TREVANTO_BRIDGE_DIST}/bridge.js ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed-script.cmake
  COMMENT "Embedding the bridge script"
  VERBATIM)
