/*
 * Builds the set of outside addresses from the compiled-in values, which test-hook builds let
 * QUILLBIRD_* environment variables replace one at a time. The environment is read through an
 * injectable reader, so tests can pass their own lookup instead of the process environment.
 */
#include "config/endpoints.hpp"

#include "config/build_config.hpp"

#include <cstdlib>

namespace quillbird::config {

std::optional<std::string> read_env(std::string_view name)
{
    // std::getenv needs a null-terminated name, so the view is first copied into a temporary
    // string. The result is then copied into an owned string at once.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

Endpoints built_in_endpoints()
{
    return Endpoints{
        .api_base = std::string(kApiBaseUrl),
        .sign_in_base = std::string(kSignInBaseUrl),
        .web_app = std::string(kWebAppUrl),
        .google_auth = std::string(kGoogleAuthUrl),
        .google_token = std::string(kGoogleTokenUrl),
        .google_userinfo = std::string(kGoogleUserinfoUrl),
        .google_drive_api = std::string(kGoogleDriveApiUrl),
        .google_drive_upload = std::string(kGoogleDriveUploadUrl),
        .release_tags_api = std::string(kReleaseTagsApiUrl),
        .update_endpoint = std::string(kUpdateEndpoint),
    };
}

Endpoints load_endpoints(const EnvReader& env)
{
    Endpoints endpoints = built_in_endpoints();
    // When kTestHooks is false this branch is discarded at compile time, so the reader is never
    // called and the built-in values come back unchanged.
    if constexpr (!kTestHooks) {
        return endpoints;
    }
    const auto override_from = [&env](std::string_view name, std::string& field) {
        // A variable that is unset or set to the empty string leaves the built-in value, so an
        // empty QUILLBIRD_API_BASE_URL still yields kApiBaseUrl.
        if (auto value = env(name); value && !value->empty()) {
            field = std::move(*value);
        }
    };
    override_from("QUILLBIRD_API_BASE_URL", endpoints.api_base);
    override_from("QUILLBIRD_SIGN_IN_BASE_URL", endpoints.sign_in_base);
    override_from("QUILLBIRD_WEB_APP_URL", endpoints.web_app);
    override_from("QUILLBIRD_GOOGLE_AUTH_URL", endpoints.google_auth);
    override_from("QUILLBIRD_GOOGLE_TOKEN_URL", endpoints.google_token);
    override_from("QUILLBIRD_GOOGLE_USERINFO_URL", endpoints.google_userinfo);
    override_from("QUILLBIRD_GOOGLE_DRIVE_API_URL", endpoints.google_drive_api);
    override_from("QUILLBIRD_GOOGLE_DRIVE_UPLOAD_URL", endpoints.google_drive_upload);
    override_from("QUILLBIRD_RELEASE_TAGS_API_URL", endpoints.release_tags_api);
    override_from("QUILLBIRD_UPDATE_ENDPOINT", endpoints.update_endpoint);
    return endpoints;
}

}  // namespace quillbird::config
