#include "auth/auth_status.hpp"

#include "auth/token_store.hpp"
#include "logging/log.hpp"
#include "settings/types.hpp"
#include "settings/window_settings.hpp"

namespace quillbird::auth {
namespace {

bool is_server_failure(HttpStatus status)
{
    return status >= 500 && status <= 599;
}

void sign_out_after_refused_renewal(const app::AppHandle& app, const TokenClientError& error)
{
    logging::warn(kCommandsLogTarget, "auth_refresh_failed reason={} outcome=signed_out", error.reason());
    if (const auto cleared = clear_tokens(app); !cleared) {
        logging::error(kCommandsLogTarget, "auth_refresh_failed_clear_tokens: {}", cleared.error().message());
    }
    app.events.emit(kSessionExpiredEvent, nullptr);
}

}  // namespace

bool is_transient_refresh_failure(const TokenClientError& error)
{
    switch (error.kind()) {
    case TokenClientError::Kind::Network:
        return true;
    case TokenClientError::Kind::Http:
        return error.status() == 429 || is_server_failure(error.status());
    default:
        return false;
    }
}

bool ends_sign_in(const TokenClientError& error)
{
    switch (error.kind()) {
    case TokenClientError::Kind::Http:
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
    co_return co_await api::retry_with_backoff(
        kRefreshPolicy, app.sleeper, attempt, is_transient_refresh_failure, notify);
}

boost::asio::awaitable<Result<bool>> get_auth_status(const app::AppHandle& app)
{
    const auto refresh_token = read_stored_token(app, kRefreshTokenKey);
    if (!refresh_token || !*refresh_token) {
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
    if (!ends_sign_in(renewed.error())) {
        logging::warn(
            kCommandsLogTarget, "auth_refresh_failed reason={} outcome=kept_signed_in", renewed.error().reason());
        co_return true;
    }
    sign_out_after_refused_renewal(app, renewed.error());
    co_return false;
}

Result<void> logout(const app::AppHandle& app)
{
    logging::info(kCommandsLogTarget, "user logged out");
    // The defaults, applied but not stored: the stored settings come back the next time the front end applies them.
    (void)settings::apply_settings_to_windows(settings::Settings{}, app.windows);
    return clear_tokens(app);
}

}  // namespace quillbird::auth
