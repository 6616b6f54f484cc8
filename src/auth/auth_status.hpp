// Whether the user counts as signed in, and signing out.
#pragma once

#include "api/retry.hpp"
#include "app/app_handle.hpp"
#include "auth/token_client.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string_view>

namespace quillbird::auth {

inline constexpr std::string_view kCommandsLogTarget = "quillbird_desktop_lib::auth::commands";
inline constexpr std::string_view kSessionExpiredEvent = "session-expired";

// At most two renewal attempts, 250 ms apart.
inline constexpr api::BackoffPolicy kRefreshPolicy{.max_retries = 1,
                                                   .initial_delay = std::chrono::milliseconds(250),
                                                   .max_delay = std::chrono::seconds(2),
                                                   .max_total_delay = std::chrono::seconds(5),
                                                   .factor = 2.0,
                                                   .jitter = false};

// A renewal that may succeed on a second try: no answer, 429 or 5xx.
bool is_transient_refresh_failure(const TokenClientError& error);

// The token endpoint refused the refresh token for good (a 4xx other than 429, or a reply without tokens), or
// there is none left: only then is the sign-in given up.
bool ends_sign_in(const TokenClientError& error);

// Renews under kRefreshPolicy, logging each retry.
boost::asio::awaitable<TokenResult<void>> refresh_with_retry(const app::AppHandle& app);

// False without a stored refresh token; true while the access token is unexpired or once it is renewed. When the
// renewal is refused for good the tokens are cleared, "session-expired" is emitted and the answer is false; when
// it fails otherwise (no answer, 429, 5xx, the store) the sign-in is kept and the answer is true. A refusal that
// arrives after a sign-in meanwhile leaves that sign-in alone and answers whether one is stored. The only errors
// are those of the expiry check.
boost::asio::awaitable<Result<bool>> get_auth_status(const app::AppHandle& app);

// Takes the windows off always-on-top without touching the stored settings, then clears the tokens.
Result<void> logout(const app::AppHandle& app);

}  // namespace quillbird::auth
