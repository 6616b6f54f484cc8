/*
 * Works out whether the user counts as signed in, and signs out. get_auth_status checks for a
 * stored refresh token, then the access token's expiry, then renews with retries. Only a failure
 * that ends_sign_in classes as final leads to sign_out_after_refused_renewal, which clears the
 * refused tokens and emits the session-expired event. Every other failure keeps the user signed
 * in.
 */
#include "auth/auth_status.hpp"

#include "auth/token_store.hpp"
#include "logging/log.hpp"
#include "settings/types.hpp"
#include "settings/window_settings.hpp"

namespace quillbird::auth {
namespace {

bool is_server_failure(HttpStatus status)
{
    // The range is inclusive: 500 and 599 count, 600 does not.
    return status >= 500 && status <= 599;
}

bool is_signed_in(const app::AppHandle& app)
{
    const auto refresh_token = read_stored_token(app, kRefreshTokenKey);
    // Counts as signed in only when the store read succeeds and holds a token; a read error counts
    // as signed out.
    return refresh_token && *refresh_token;
}

// Signs out only the sign-in whose renewal was refused: after a sign-in meanwhile, the new one stays, and the
// answer is whether one is stored now. A store that cannot be read keeps the sign-in, as a store failure of the
// renewal itself does. True while signed in.
bool sign_out_after_refused_renewal(const app::AppHandle& app, const TokenClientError& error)
{
    // Passes the refused refresh token, so only that sign-in can be cleared.
    const auto cleared = clear_refused_tokens(app, error.refresh_token());
    if (!cleared) {
        logging::warn(kCommandsLogTarget,
                      "auth_refresh_failed reason={} outcome=kept_signed_in",
                      TokenClientError::store().reason());
        return true;
    }
    // Nothing was cleared because the sign-in changed meanwhile, so the answer follows what is
    // stored now.
    if (!cleared->cleared) {
        logging::info(kCommandsLogTarget, "auth_refresh_failed reason={} outcome=sign_in_changed", error.reason());
        return is_signed_in(app);
    }
    logging::warn(kCommandsLogTarget, "auth_refresh_failed reason={} outcome=signed_out", error.reason());
    // A clear that reports a failure still counts as signed out, and the event is still emitted.
    if (cleared->failure) {
        logging::error(kCommandsLogTarget, "auth_refresh_failed_clear_tokens: {}", cleared->failure->message());
    }
    app.events.emit(kSessionExpiredEvent, nullptr);
    return false;
}

}  // namespace

bool is_transient_refresh_failure(const TokenClientError& error)
{
    switch (error.kind()) {
    case TokenClientError::Kind::Network:
        return true;
    case TokenClientError::Kind::Http:
        // Example: 429 and 503 are transient and retried; 404 is not.
        return error.status() == 429 || is_server_failure(error.status());
    default:
        return false;
    }
}

bool ends_sign_in(const TokenClientError& error)
{
    switch (error.kind()) {
    case TokenClientError::Kind::Http:
        // Example: 401 ends the sign-in, while 429 and 503 do not.
        return error.status() >= 400 && error.status() <= 499 && error.status() != 429;
    case TokenClientError::Kind::Parse:
    case TokenClientError::Kind::MissingRefreshToken:
        return true;
    default:
        return false;
    }
}

boost::asio::awaitable<TokenResult<void>> refresh_with_retry(const app::AppHandle& app)
{
    const auto notify = [](const TokenClientError& error, std::chrono::nanoseconds pause) {
        logging::warn(kCommandsLogTarget,
                      "auth_refresh_retry reason={}, delay_ms={}",
                      error.reason(),
                      std::chrono::duration_cast<std::chrono::milliseconds>(pause).count());
    };
    const auto attempt = [&app] {
        return refresh_tokens(app);
    };
    // retry_with_backoff asks is_transient_refresh_failure whether another attempt follows;
    // kRefreshPolicy allows one more at most.
    co_return co_await api::retry_with_backoff(
        kRefreshPolicy, app.sleeper, attempt, is_transient_refresh_failure, notify);
}

boost::asio::awaitable<Result<bool>> get_auth_status(const app::AppHandle& app)
{
    // This check comes first, so a signed-out user costs no expiry check or network call.
    if (!is_signed_in(app)) {
        co_return false;
    }
    const auto unexpired = has_unexpired_access_token(app);
    if (!unexpired) {
        co_return fail(unexpired.error());
    }
    if (*unexpired) {
        co_return true;
    }
    const auto renewed = co_await refresh_with_retry(app);
    if (renewed) {
        co_return true;
    }
    // Covers failures that are not final, including transient ones whose retries ran out: the
    // sign-in is kept.
    if (!ends_sign_in(renewed.error())) {
        logging::warn(
            kCommandsLogTarget, "auth_refresh_failed reason={} outcome=kept_signed_in", renewed.error().reason());
        co_return true;
    }
    co_return sign_out_after_refused_renewal(app, renewed.error());
}

Result<void> logout(const app::AppHandle& app)
{
    logging::info(kCommandsLogTarget, "user logged out");
    // The defaults, applied but not stored: the stored settings come back the next time the front end applies them.
    (void)settings::apply_settings_to_windows(settings::Settings{}, app.windows);
    // Only the token clearing's result is returned; the result of applying the defaults to the
    // windows is discarded.
    return clear_tokens(app);
}

}  // namespace quillbird::auth
