// A Google service's tokens and account in a store file of its own ("google_drive_tokens.json" for Drive): keys
// "access_token", "access_token_expires_at", "refresh_token", "email" and "google_user_id". The two tokens sit in
// the operating system's credential store when one answers; the file then lists them as held there. Each
// function opens the file by the name it is given, does its one job and saves when it changed something.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "secrets/guarded_clear.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::integrations::google {

inline constexpr std::string_view kGoogleAccessTokenKey = "access_token";
inline constexpr std::string_view kGoogleAccessTokenExpiresAtKey = "access_token_expires_at";
inline constexpr std::string_view kGoogleRefreshTokenKey = "refresh_token";
inline constexpr std::string_view kGoogleEmailKey = "email";
inline constexpr std::string_view kGoogleUserIdKey = "google_user_id";

// Every function fails with integration "Could not access secure storage. Please restart the app." (the store's
// error as the diagnostic, logged) when the file cannot be opened.

// The key's value when it is a string; nothing for an absent key or any other JSON value.
Result<std::optional<std::string>> read_store_string(const app::AppHandle& app,
                                                     std::string_view store_file,
                                                     std::string_view key);

// Stores the access token, its expiry (30 s before the granted lifetime ends) and, when given, the refresh token;
// without one the stored refresh token stays. State "Something went wrong. Please restart the app." for a clock
// before 1970 (nothing written); integration "Could not save connection. Please try again." when saving fails.
// With `renewed_with` (a renewal's refresh token), the tokens are stored only while the stored refresh token is
// still that one, checked in the same update as the save: a renewal that ends after a connect to another account
// writes nothing and answers false. A stored refresh token that cannot be read fails with "Could not access secure
// storage. Please restart the app." and writes nothing.
Result<bool> store_google_tokens(const app::AppHandle& app,
                                 std::string_view store_file,
                                 const std::string& access_token,
                                 std::uint64_t lifetime_seconds,
                                 const std::optional<std::string>& refresh_token,
                                 const std::optional<std::string>& renewed_with = std::nullopt);

// A new connection in one save: the tokens as store_google_tokens writes them, the e-mail and the account id. A
// failure leaves the previous connection whole, in memory, the file and the credential store alike. Fails as
// store_google_tokens does.
struct GoogleConnection
{
    std::string access_token;
    std::uint64_t lifetime_seconds = 0;
    std::optional<std::string> refresh_token;  // without one the stored refresh token stays
    std::string email;
    std::string user_id;
};

Result<void> store_google_connection(const app::AppHandle& app,
                                     std::string_view store_file,
                                     const GoogleConnection& connection);

// Each fails with integration "Could not save connection. Please try again." when saving fails.
Result<void> store_google_email(const app::AppHandle& app, std::string_view store_file, const std::string& email);
Result<void> store_google_user_id(const app::AppHandle& app, std::string_view store_file, const std::string& user_id);

// True while a non-empty refresh token is stored: the account counts as connected.
Result<bool> has_refresh_token(const app::AppHandle& app, std::string_view store_file);

// False without an access token (of any JSON value) or without an expiry; true while now is before the expiry.
// Integration "Your connection has expired. Please reconnect in Settings." when the stored expiry is not a
// non-negative integer; state "Something went wrong. Please restart the app." for a clock before 1970.
Result<bool> has_unexpired_service_token(const app::AppHandle& app, std::string_view store_file);

// Removes every key of the file and every secret it held, and saves: integration "Could not clear connection
// data. Please try again." when saving fails.
Result<void> clear_service_store(const app::AppHandle& app, std::string_view store_file);

// Clears the store as clear_service_store does, only while it still holds `token` under `key` (one of the two token
// keys), checked in the same update: nothing cleared when another connection, or another token of it, was stored
// meanwhile. A file that cannot be opened or saved is reported in the outcome. Fails, with nothing cleared, when
// the stored token cannot be read ("Could not access secure storage. Please restart the app.").
Result<secrets::GuardedClear> clear_service_store_holding(const app::AppHandle& app,
                                                          std::string_view store_file,
                                                          std::string_view key,
                                                          const std::string& token);

}  // namespace quillbird::integrations::google
