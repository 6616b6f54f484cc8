#include "integrations/google/token_lifetime.hpp"

#include "api/http_client.hpp"
#include "app/app_state.hpp"
#include "browser_flow/one_shot.hpp"
#include "config/build_config.hpp"
#include "config/endpoints.hpp"
#include "integrations/google/token_client.hpp"
#include "integrations/google/token_store.hpp"
#include "logging/log.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillbird::integrations::google {
namespace {

using RenewalOutcome = Result<void>;

// One renewal per token store at a time. Google may rotate the refresh token, so two renewals racing with the same
// one could leave the loser's reply dead; callers that arrive while one runs wait for its outcome instead.
class RenewalGate
{
public:
    using Key = std::pair<const void*, std::string>;

    // Nothing when the caller is to renew (and then must land); otherwise where the running renewal's outcome
    // will arrive.
    std::optional<browser_flow::OneShotReceiver<RenewalOutcome>> join(const Key& key)
    {
        std::lock_guard lock(mutex_);
        const auto [flight, first] = flights_.try_emplace(key);
        if (first) {
            return std::nullopt;
        }
        auto [sender, receiver] = browser_flow::make_one_shot<RenewalOutcome>();
        flight->second.push_back(std::move(sender));
        return std::move(receiver);
    }

    void land(const Key& key, const RenewalOutcome& outcome)
    {
        std::vector<browser_flow::OneShotSender<RenewalOutcome>> waiters;
        {
            std::lock_guard lock(mutex_);
            const auto flight = flights_.find(key);
            waiters = std::move(flight->second);
            flights_.erase(flight);
        }
        for (auto& waiter : waiters) {
            std::move(waiter).send(outcome);
        }
    }

private:
    std::mutex mutex_;
    std::map<Key, std::vector<browser_flow::OneShotSender<RenewalOutcome>>> flights_;
};

RenewalGate& renewal_gate()
{
    static RenewalGate gate;
    return gate;
}

// Renews as the gate's runner and hands the outcome to the waiters, also when the renewal unwinds.
RenewalOutcome renew_and_land(const app::AppHandle& app,
                              const GoogleServiceConfig& config,
                              std::chrono::milliseconds timeout,
                              const RenewalGate::Key& key)
{
    struct Landing
    {
        const RenewalGate::Key& key;
        RenewalOutcome outcome = fail(AppError::integration_message("Something went wrong. Please try again."));

        ~Landing() { renewal_gate().land(key, outcome); }
    } landing{key};

    landing.outcome = refresh_google_token(app, config, timeout);
    return landing.outcome;
}

AppError expired_error(std::string_view service_name)
{
    return AppError::integration_message(
        fmt::format("Your {} connection has expired. Please reconnect in Settings.", service_name));
}

AppError unreachable_error(std::string_view service_name, std::string_view cause)
{
    return AppError::integration(
        fmt::format("Could not refresh {} connection. Please check your internet.", service_name), cause);
}

FormPairs renewal_form(const std::string& refresh_token)
{
    return {{"client_id", std::string(config::kGoogleClientId)},
            {"client_secret", std::string(config::kGoogleClientSecret)},
            {"grant_type", "refresh_token"},
            {"refresh_token", refresh_token}};
}

// A refusal of the refresh token itself; a busy or failing provider says nothing about it.
bool refuses_refresh_token(HttpStatus status)
{
    return status == 400 || status == 401;
}

void log_connection_replaced(const GoogleServiceConfig& config)
{
    logging::info(kOAuthLogTarget, "{} renewal dropped: another connection was stored while it ran", config.name);
}

// Only into the connection that was renewed: a connect to another account meanwhile keeps its own tokens.
Result<void> store_renewed_tokens(const app::AppHandle& app,
                                  const GoogleServiceConfig& config,
                                  const api::HttpResponse& response,
                                  const std::string& renewed_with)
{
    const auto reply = decode_google_token_response(response.body);
    if (!reply) {
        return fail(AppError::integration_message(
            fmt::format("Could not refresh {} connection. Please reconnect in Settings.", config.name)));
    }
    if (auto checked = check_google_token_response(*reply, config); !checked) {
        return checked;
    }
    const auto stored = store_google_tokens(
        app, config.token_store_file, reply->access_token, reply->expires_in, reply->refresh_token, renewed_with);
    if (!stored) {
        return fail(stored.error());
    }
    if (!*stored) {
        log_connection_replaced(config);
    }
    return {};
}

void announce_revoked(const app::AppHandle& app, std::string_view service_name)
{
    app.events.emit(kDisconnectedEvent, nlohmann::ordered_json(service_name));
    logging::info(kOAuthLogTarget, "{} tokens invalidated (access revoked externally)", service_name);
}

// Clears the connection and announces it, only while it still holds `token` under `key`: false, with nothing
// cleared, when another connection or token was stored meanwhile; the store's error when it could not be read.
Result<bool> invalidate_if_still_stored(const app::AppHandle& app,
                                        std::string_view store_file,
                                        std::string_view service_name,
                                        std::string_view key,
                                        const std::string& token)
{
    const auto cleared = clear_service_store_holding(app, store_file, key, token);
    if (!cleared) {
        return fail(cleared.error());
    }
    if (!cleared->cleared) {
        return false;
    }
    if (cleared->failure) {
        logging::warn(kOAuthLogTarget, "could not clear revoked tokens: {}", cleared->failure->message());
    }
    announce_revoked(app, service_name);
    return true;
}

// Clears only the connection whose refresh token was refused; one stored meanwhile stays and is used. A store that
// cannot be read clears nothing: its error is the renewal's.
Result<void> invalidate_refused_connection(const app::AppHandle& app,
                                           const GoogleServiceConfig& config,
                                           const std::string& refused)
{
    const auto invalidated =
        invalidate_if_still_stored(app, config.token_store_file, config.name, kGoogleRefreshTokenKey, refused);
    if (!invalidated) {
        return fail(invalidated.error());
    }
    if (!*invalidated) {
        log_connection_replaced(config);
        return {};
    }
    return fail(expired_error(config.name));
}

Result<std::string> read_access_token(const app::AppHandle& app, const GoogleServiceConfig& config)
{
    auto token = read_store_string(app, config.token_store_file, kGoogleAccessTokenKey);
    if (!token) {
        return fail(std::move(token.error()));
    }
    if (!*token) {
        return fail(expired_error(config.name));
    }
    return std::move(**token);
}

}  // namespace

boost::asio::awaitable<Result<std::string>> get_valid_google_token(const app::AppHandle& app,
                                                                   const GoogleServiceConfig& config,
                                                                   std::chrono::milliseconds renewal_timeout)
{
    const auto valid = has_unexpired_service_token(app, config.token_store_file);
    if (!valid) {
        co_return fail(valid.error());
    }
    if (!*valid) {
        const RenewalGate::Key key{&app.stores, std::string(config.token_store_file)};
        auto running = renewal_gate().join(key);
        RenewalOutcome renewed;
        if (!running) {
            renewed = renew_and_land(app, config, renewal_timeout, key);
        } else {
            auto received = co_await running->receive(std::nullopt);
            auto* outcome = std::get_if<RenewalOutcome>(&received);
            renewed = outcome != nullptr ? std::move(*outcome) : fail(expired_error(config.name));
        }
        if (!renewed) {
            co_return fail(std::move(renewed.error()));
        }
    }
    co_return read_access_token(app, config);
}

Result<void> refresh_google_token(const app::AppHandle& app,
                                  const GoogleServiceConfig& config,
                                  std::chrono::milliseconds timeout)
{
    const auto refresh_token = read_store_string(app, config.token_store_file, kGoogleRefreshTokenKey);
    if (!refresh_token) {
        return fail(refresh_token.error());
    }
    if (!*refresh_token) {
        return fail(expired_error(config.name));
    }
    const auto client = app::clone_api_client(app);
    const auto response = client->send(google_token_request(app.endpoints, renewal_form(**refresh_token), timeout));
    if (!response) {
        return fail(unreachable_error(config.name, response.error().text));
    }
    if (refuses_refresh_token(response->status)) {
        return invalidate_refused_connection(app, config, **refresh_token);
    }
    if (!response->is_success()) {
        return fail(service_status_error(response->status, config.name));
    }
    // A reply cut off on the way says nothing about the refresh token.
    if (response->body_error) {
        return fail(unreachable_error(config.name, response->body_error->text));
    }
    return store_renewed_tokens(app, config, *response, **refresh_token);
}

void invalidate_revoked_tokens(const app::AppHandle& app,
                               std::string_view store_file,
                               std::string_view service_name,
                               const std::string& rejected_access_token)
{
    const auto invalidated =
        invalidate_if_still_stored(app, store_file, service_name, kGoogleAccessTokenKey, rejected_access_token);
    if (!invalidated) {
        logging::warn(kOAuthLogTarget, "could not clear revoked tokens: {}", invalidated.error().message());
    } else if (!*invalidated) {
        logging::info(kOAuthLogTarget,
                      "{} connection kept: the refused request carried an access token since replaced",
                      service_name);
    }
}

Result<void> clear_service_tokens(const GoogleServiceConfig& config, const app::AppHandle& app)
{
    logging::info(kOAuthLogTarget, "{} tokens cleared", config.name);
    return clear_service_store(app, config.token_store_file);
}

}  // namespace quillbird::integrations::google
