// Every outside address the program talks to, gathered in one value so tests can point it at loopback fakes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::config {

struct Endpoints
{
    std::string api_base;
    std::string sign_in_base;
    std::string web_app;
    std::string google_auth;
    std::string google_token;
    std::string google_userinfo;
    std::string google_drive_api;
    std::string google_drive_upload;
    std::string release_tags_api;
    std::string update_endpoint;
};

using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
std::optional<std::string> read_env(std::string_view name);

// The addresses compiled in.
Endpoints built_in_endpoints();

// The compiled-in addresses; in test-hook builds each may be overridden by its QUILLBIRD_* variable
// (QUILLBIRD_API_BASE_URL, QUILLBIRD_SIGN_IN_BASE_URL, ...). Release builds never read the environment.
Endpoints load_endpoints(const EnvReader& env = read_env);

}  // namespace quillbird::config
