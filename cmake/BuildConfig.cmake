# Build-time settings: every outside address, the application identifier, the OAuth client of Google and the
# updater key. Gathered in one generated header; the values below are defaults for a local build.
set(QUILLBIRD_APP_IDENTIFIER "app.quillbird.desktop" CACHE STRING "Reverse-domain identifier; names the per-user folders")
set(QUILLBIRD_API_BASE_URL "https://api.quillbird.app" CACHE STRING "Form-filling service REST API origin")
set(QUILLBIRD_SIGN_IN_BASE_URL "https://quillbird.app" CACHE STRING "Sign-in site origin (/desktop/authorize, /desktop/token)")
set(QUILLBIRD_WEB_APP_URL "https://quillbird.app" CACHE STRING "The service's web application")
set(QUILLBIRD_GOOGLE_AUTH_URL "https://accounts.google.com/o/oauth2/v2/auth" CACHE STRING "Google OAuth authorization endpoint")
set(QUILLBIRD_GOOGLE_TOKEN_URL "https://oauth2.googleapis.com/token" CACHE STRING "Google OAuth token endpoint")
set(QUILLBIRD_GOOGLE_USERINFO_URL "https://openidconnect.googleapis.com/v1/userinfo" CACHE STRING "Google user info endpoint")
set(QUILLBIRD_GOOGLE_DRIVE_API_URL "https://www.googleapis.com/drive/v3" CACHE STRING "Google Drive API base")
set(QUILLBIRD_GOOGLE_DRIVE_UPLOAD_URL "https://www.googleapis.com/upload/drive/v3" CACHE STRING "Google Drive upload base")
set(QUILLBIRD_GOOGLE_CLIENT_ID "" CACHE STRING "Google OAuth client id")
set(QUILLBIRD_GOOGLE_CLIENT_SECRET "" CACHE STRING "Google OAuth client secret (never committed)")
set(QUILLBIRD_RELEASE_TAGS_API_URL "https://api.github.com/repos/quillbird/quillbird-desktop/releases/tags" CACHE STRING "Release host: releases by tag")
set(QUILLBIRD_UPDATE_ENDPOINT "https://github.com/quillbird/quillbird-desktop/releases/latest/download/latest.json" CACHE STRING "Update manifest")
set(QUILLBIRD_UPDATER_PUBKEY "" CACHE STRING "Base64 minisign public key that verifies updates")

# Builds with test hooks verify updates with a throwaway key made here once; the tests and the stand-in update
# host sign with its secret half. A release build takes the real public key above.
set(QUILLBIRD_UPDATER_TEST_KEY_DIR ${PROJECT_BINARY_DIR}/updater-test-key)
if(QUILLBIRD_TEST_HOOKS AND QUILLBIRD_UPDATER_PUBKEY STREQUAL "")
    if(NOT EXISTS ${QUILLBIRD_UPDATER_TEST_KEY_DIR}/minisign.key)
        find_program(QUILLBIRD_MINISIGN minisign REQUIRED)
        file(MAKE_DIRECTORY ${QUILLBIRD_UPDATER_TEST_KEY_DIR})
        execute_process(
            COMMAND ${QUILLBIRD_MINISIGN} -G -W -p minisign.pub -s minisign.key
            WORKING_DIRECTORY ${QUILLBIRD_UPDATER_TEST_KEY_DIR}
            INPUT_FILE /dev/null OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    execute_process(
        COMMAND base64 -w0 ${QUILLBIRD_UPDATER_TEST_KEY_DIR}/minisign.pub
        OUTPUT_VARIABLE QUILLBIRD_UPDATER_PUBKEY COMMAND_ERROR_IS_FATAL ANY)
endif()

configure_file(${PROJECT_SOURCE_DIR}/src/config/build_config.hpp.in
               ${PROJECT_BINARY_DIR}/generated/config/build_config.hpp @ONLY)
# The key has a source of its own: the throwaway key differs per build folder, and in a header every file that
# includes it would miss the compile cache in another clone.
set(QUILLBIRD_UPDATER_PUBKEY_SOURCE ${PROJECT_BINARY_DIR}/generated/config/updater_pubkey.cpp)
configure_file(${PROJECT_SOURCE_DIR}/src/config/updater_pubkey.cpp.in ${QUILLBIRD_UPDATER_PUBKEY_SOURCE} @ONLY)
