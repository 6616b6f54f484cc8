// The sign-in tokens across runs: the store file "tokens.json" with "access_token", "refresh_token" and
// "access_token_expires_at". The two tokens themselves sit in the operating system's credential store when one
// answers; the file then lists them as held there. Nothing is kept in memory between calls.
#pragma once

#include "app/app_handle.hpp"
#include "auth/token_types.hpp"
#include "error/app_error.hpp"
#include "secrets/guarded_clear.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::store {
class JsonStore;
}

namespace quillbird::auth {

inline constexpr std::string_view kTokenStoreFile = "tokens.json";
inline constexpr std::string_view kAccessTokenKey = "access_token";
inline constexpr std::string_view kRefreshTokenKey = "refresh_token";
inline constexpr std::string_view kAccessTokenExpiresAtKey = "access_token_expires_at";

// Every error below is built from its message alone: no diagnostic, nothing logged.

// The store of "tokens.json"; auth "Something went wrong. Please restart the app." when it cannot be opened.
Result<std::shared_ptr<store::JsonStore>> open_token_store(const app::AppHandle& app);

// Writes both tokens and their expiry (30 s before the announced end) and saves the file: state "Something went
// wrong. Please restart the app." for a clock before 1970 (nothing written); auth "Could not save your session.
// Please try again." when the file cannot be saved (the values stay in the open store).
Result<void> save_tokens(const app::AppHandle& app, const TokenResponse& tokens);

// As save_tokens, for a renewal: only while the stored refresh token is still `renewed_with`, checked in the same
// update as the save. False, with nothing written, when a sign-out or another sign-in came meanwhile; auth
// "Something went wrong. Please restart the app." when the stored refresh token cannot be read (nothing written).
Result<bool> save_renewed_tokens(const app::AppHandle& app,
                                 const TokenResponse& tokens,
                                 const std::string& renewed_with);

// The key's value when it is a string; nothing for an absent key or any other JSON value.
Result<std::optional<std::string>> read_stored_token(const app::AppHandle& app, std::string_view key);

// False without an access token (of any JSON value) or without an expiry; true while now is before the expiry.
// Auth "Session expired. Please sign in again." when the stored expiry is not a non-negative integer; state
// "Something went wrong. Please restart the app." for a clock before 1970.
Result<bool> has_unexpired_access_token(const app::AppHandle& app);

// Removes every key of the file and every secret it held, and saves: auth "Could not save your session. Please
// try again." when the file cannot be saved.
Result<void> clear_tokens(const app::AppHandle& app);

// Clears as clear_tokens does, only while the stored refresh token is still `refused` (nothing: none was stored),
// checked in the same update: nothing cleared after another sign-in meanwhile. A file that cannot be opened or
// saved is reported in the outcome. Fails as save_renewed_tokens does when the stored refresh token cannot be
// read, with nothing cleared.
Result<secrets::GuardedClear> clear_refused_tokens(const app::AppHandle& app,
                                                   const std::optional<std::string>& refused);

}  // namespace quillbird::auth
