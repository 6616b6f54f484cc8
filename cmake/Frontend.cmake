# Builds the front end with Vite and packs its files (four, and the chunks loaded later), brotli-compressed, into
# a generated C++ source.
find_program(NPM npm REQUIRED)

set(QUILLBIRD_FRONTEND_DIR ${PROJECT_SOURCE_DIR}/frontend)
set(QUILLBIRD_FRONTEND_DIST ${PROJECT_BINARY_DIR}/frontend-dist)
set(QUILLBIRD_EMBEDDED_ASSETS_SOURCE ${PROJECT_BINARY_DIR}/generated/embedded_assets.cpp)

file(GLOB_RECURSE QUILLBIRD_FRONTEND_INPUTS CONFIGURE_DEPENDS
    ${QUILLBIRD_FRONTEND_DIR}/src/*
    ${QUILLBIRD_FRONTEND_DIR}/public/*
    ${QUILLBIRD_FRONTEND_DIR}/build-plugins/*)
list(APPEND QUILLBIRD_FRONTEND_INPUTS
    ${QUILLBIRD_FRONTEND_DIR}/index.html
    ${QUILLBIRD_FRONTEND_DIR}/package.json
    ${QUILLBIRD_FRONTEND_DIR}/package-lock.json
    ${QUILLBIRD_FRONTEND_DIR}/vite.config.ts
    ${QUILLBIRD_FRONTEND_DIR}/tsconfig.json
    ${QUILLBIRD_FRONTEND_DIR}/tsconfig.app.json
    ${QUILLBIRD_FRONTEND_DIR}/tsconfig.node.json)

add_custom_command(
    OUTPUT ${QUILLBIRD_EMBEDDED_ASSETS_SOURCE}
    COMMAND ${NPM} run --silent build -- --outDir ${QUILLBIRD_FRONTEND_DIST} --emptyOutDir
    COMMAND asset_packer ${QUILLBIRD_FRONTEND_DIST} ${QUILLBIRD_EMBEDDED_ASSETS_SOURCE}
    DEPENDS ${QUILLBIRD_FRONTEND_INPUTS} asset_packer
    WORKING_DIRECTORY ${QUILLBIRD_FRONTEND_DIR}
    COMMENT "Building and packing the front end"
    VERBATIM)
add_custom_target(frontend_assets DEPENDS ${QUILLBIRD_EMBEDDED_ASSETS_SOURCE})
