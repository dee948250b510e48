# Page assets: builds ui/ with npm (TREVANTO_BUILD_UI=ON) and embeds the result brotli-compressed into the
# static library trevanto_assets (header page_assets.h, trevanto::assets::find_asset / serve_asset).
# With TREVANTO_BUILD_UI=OFF it embeds ui/dist when that exists, else a page saying the page was not built.

set(TREVANTO_UI_DIR ${CMAKE_CURRENT_SOURCE_DIR}/ui)
set(TREVANTO_EMBED_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed-assets)

add_executable(embed-assets ${TREVANTO_EMBED_DIR}/main.cpp)
target_compile_options(embed-assets PRIVATE ${TREVANTO_WARNINGS})
target_link_libraries(embed-assets PRIVATE PkgConfig::BROTLI)

set(TREVANTO_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/page_assets_data.cpp)

if(TREVANTO_BUILD_UI)
  find_program(NPM_EXECUTABLE npm REQUIRED)
  set(TREVANTO_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
  file(GLOB_RECURSE TREVANTO_UI_SOURCES CONFIGURE_DEPENDS
    ${TREVANTO_UI_DIR}/src/* ${TREVANTO_UI_DIR}/public/*)
  list(APPEND TREVANTO_UI_SOURCES
    ${TREVANTO_UI_DIR}/index.html ${TREVANTO_UI_DIR}/package.json ${TREVANTO_UI_DIR}/package-lock.json
    ${TREVANTO_UI_DIR}/vite.config.ts ${TREVANTO_UI_DIR}/tsconfig.json)
  # The maker's web address and community invitation shown by the page; empty hides their buttons.
  set(TREVANTO_WEBSITE_URL "" CACHE STRING "The maker's web address shown by the page")
  set(TREVANTO_COMMUNITY_URL "" CACHE STRING "The maker's community chat invitation shown by the page")
  # Rewritten only when the values change, so that a change rebuilds the page.
  set(TREVANTO_UI_LINKS ${CMAKE_BINARY_DIR}/generated/ui-links.txt)
  file(CONFIGURE OUTPUT ${TREVANTO_UI_LINKS} CONTENT "${TREVANTO_WEBSITE_URL}\n${TREVANTO_COMMUNITY_URL}\n")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/ui-dist.stamp
    COMMAND ${CMAKE_COMMAND} -E env --unset=NODE_ENV
            VITE_TREVANTO_WEBSITE_URL=${TREVANTO_WEBSITE_URL} VITE_TREVANTO_COMMUNITY_URL=${TREVANTO_COMMUNITY_URL}
            ${NPM_EXECUTABLE} run --silent build -- --outDir ${TREVANTO_UI_DIST} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/ui-dist.stamp
    WORKING_DIRECTORY ${TREVANTO_UI_DIR}
    DEPENDS ${TREVANTO_UI_SOURCES} ${TREVANTO_UI_LINKS}
    COMMENT "Building the page (npm run build)"
    VERBATIM)
  set(TREVANTO_ASSETS_INPUT ${TREVANTO_UI_DIST})
  set(TREVANTO_ASSETS_DEPENDS ${CMAKE_BINARY_DIR}/ui-dist.stamp)
elseif(EXISTS ${TREVANTO_UI_DIR}/dist/index.html)
  set(TREVANTO_ASSETS_INPUT ${TREVANTO_UI_DIR}/dist)
  file(GLOB_RECURSE TREVANTO_ASSETS_DEPENDS CONFIGURE_DEPENDS ${TREVANTO_UI_DIR}/dist/*)
else()
  set(TREVANTO_ASSETS_INPUT ${TREVANTO_EMBED_DIR}/fallback)
  file(GLOB_RECURSE TREVANTO_ASSETS_DEPENDS CONFIGURE_DEPENDS ${TREVANTO_EMBED_DIR}/fallback/*)
endif()

add_custom_command(
  OUTPUT ${TREVANTO_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND embed-assets ${TREVANTO_ASSETS_INPUT} ${TREVANTO_ASSETS_CPP}
  DEPENDS embed-assets ${TREVANTO_ASSETS_DEPENDS}
  COMMENT "Embedding page assets from ${TREVANTO_ASSETS_INPUT}"
  VERBATIM)

add_library(trevanto_assets STATIC ${TREVANTO_EMBED_DIR}/runtime/page_assets.cpp ${TREVANTO_ASSETS_CPP})
target_include_directories(trevanto_assets PUBLIC ${TREVANTO_EMBED_DIR}/runtime)
target_compile_options(trevanto_assets PRIVATE ${TREVANTO_WARNINGS})
target_link_libraries(trevanto_assets PUBLIC PkgConfig::BROTLI)
