// Which Google service a connection is for, and what the front end is told about it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillbird::integrations::google {

// The log target of the connection, its renewals and its clearing.
inline constexpr std::string_view kOAuthLogTarget = "quillbird_desktop_lib::integrations::google::oauth";
// What the user is told when connecting cannot be completed: the browser's redirect or the code exchange failed.
inline constexpr std::string_view kConnectionFailed = "Connection failed. Please try again.";

struct GoogleServiceConfig
{
    std::string_view name;    // display name, in messages, log lines and the loopback pages
    std::string_view scopes;  // requested and required, separated by single spaces
    std::string_view token_store_file;
};

inline constexpr GoogleServiceConfig kGoogleDrive{
    .name = "Google Drive",
    .scopes = "openid https://www.googleapis.com/auth/drive.file https://www.googleapis.com/auth/userinfo.email",
    .token_store_file = "google_drive_tokens.json",
};

struct GoogleServiceStatus
{
    bool connected = false;
    std::optional<std::string> email;

    bool operator==(const GoogleServiceStatus&) const = default;
};

// {"connected": ..., "email": ... or null}
nlohmann::ordered_json to_json(const GoogleServiceStatus& status);

}  // namespace quillbird::integrations::google
