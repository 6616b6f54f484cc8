// Which Google service a token store and its texts belong to. The application has one: Google Drive.
#pragma once

#include <string_view>

namespace quillbird::integrations::google {

struct GoogleServiceConfig
{
    std::string_view name;              // the display name in texts, log lines and the disconnect event
    std::string_view scopes;            // requested and required, separated by single spaces
    std::string_view token_store_file;  // the store file of its tokens and account
};

inline constexpr GoogleServiceConfig kGoogleDrive{
    .name = "Google Drive",
    .scopes = "openid https://www.googleapis.com/auth/drive.file https://www.googleapis.com/auth/userinfo.email",
    .token_store_file = "google_drive_tokens.json",
};

}  // namespace quillbird::integrations::google
