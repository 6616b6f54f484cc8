// The life of a connected Google service's tokens: a usable access token for every request (renewed with the
// stored refresh token once it has run out), the clearing of a store whose access was revoked, and disconnection.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "integrations/google/service.hpp"
#include "integrations/google/token_client.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace quillbird::integrations::google {

inline constexpr std::string_view kDisconnectedEvent = "google-integration-disconnected";

// The stored access token while it is valid; otherwise renews it first. One renewal of a store runs at a time: a
// caller that arrives meanwhile waits for it, holding no thread, and shares its outcome.
boost::asio::awaitable<Result<std::string>> get_valid_google_token(
    const app::AppHandle& app,
    const GoogleServiceConfig& config,
    std::chrono::milliseconds renewal_timeout = kGoogleRequestTimeout);

// One renewal with the stored refresh token, no retry. Only a 400 or 401 refusal means the access was revoked: the
// store is cleared and the disconnection announced. No answer (or a reply cut off) and a 429 or 5xx keep the store.
// The outcome lands only in the connection that was renewed: when another one was stored while the renewal ran,
// it keeps its own tokens and the renewal succeeds without writing. A stored refresh token that cannot be read for
// that check fails the renewal with the store's error, and nothing is written or cleared.
Result<void> refresh_google_token(const app::AppHandle& app,
                                  const GoogleServiceConfig& config,
                                  std::chrono::milliseconds timeout = kGoogleRequestTimeout);

// After a Drive request was refused as unauthorised: clears the store (a failed save is only logged), emits
// "google-integration-disconnected" with the service name and logs the invalidation, but only while the stored
// access token is still the one the request carried. A request answered late, after a connect to another account
// or a renewal, leaves the newer tokens alone; so does a store that cannot be read. Never fails.
void invalidate_revoked_tokens(const app::AppHandle& app,
                               std::string_view store_file,
                               std::string_view service_name,
                               const std::string& rejected_access_token);

// Logs and clears the store: a local disconnection, without telling the provider or the windows.
Result<void> clear_service_tokens(const GoogleServiceConfig& config, const app::AppHandle& app);

}  // namespace quillbird::integrations::google
