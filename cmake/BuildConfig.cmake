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

configure_file(${PROJECT_SOURCE_DIR}/src/config/build_config.hpp.in
               ${PROJECT_BINARY_DIR}/generated/config/build_config.hpp @ONLY)
