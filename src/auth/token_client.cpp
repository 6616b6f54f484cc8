/*
 * Sends the two token-endpoint requests, the code exchange and the refresh, as form POSTs bounded
 * by a whole-exchange timeout, and turns each reply into a TokenResponse or a TokenClientError.
 * refresh_tokens routes every renewal through a process-wide RenewalGate keyed by a store address:
 * the first caller runs renew_once and later callers wait for its outcome. renew_once reads the
 * refresh token from the store, sends it, and saves the reply only while that token is still the
 * stored one.
 */
#include "auth/token_client.hpp"

#include "app/app_state.hpp"
#include "auth/token_response.hpp"
#include "auth/token_store.hpp"
#include "config/endpoints.hpp"
#include "logging/log.hpp"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace quillbird::auth {
namespace {

// One renewal of a token store at a time. The refresh token may be single-use on the service's side, so two
// renewals racing with the same one could leave the loser's reply (or the stored token) dead; a caller that
// arrives while a renewal runs shares that renewal's outcome instead.
class RenewalGate
{
public:
    // Runs `renew` unless a renewal for `store` is already running; in that case it waits until
    // that flight's finished count moves past the value seen on arrival, then returns the stored
    // outcome. The lock is dropped while renew runs, so the request does not block waiters or
    // callers for other stores.
    template <typename Renew>
    TokenResult<void> run(const void* store, Renew&& renew)
    {
        std::unique_lock lock(mutex_);
        // std::map never moves its nodes, so this reference stays valid after the lock is
        // released. Entries are never erased, and one is kept for each key seen.
        Flight& flight = flights_[store];
        if (flight.running) {
            const std::uint64_t joined = flight.finished;
            changed_.wait(lock, [&] { return flight.finished != joined; });
            return flight.outcome;
        }
        flight.running = true;
        lock.unlock();
        Landing landing{*this, flight};
        // If renew throws, Landing still runs and waiters get its default Store error. Otherwise
        // the return value is copied from landing.outcome before the destructor publishes it.
        landing.outcome = renew();
        return landing.outcome;
    }

private:
    struct Flight
    {
        bool running = false;
        std::uint64_t finished = 0;
        TokenResult<void> outcome;
    };

    // Hands the outcome to the waiters even when the renewal unwinds.
    struct Landing
    {
        RenewalGate& gate;
        Flight& flight;
        TokenResult<void> outcome = std::unexpected(TokenClientError::store());

        ~Landing()
        {
            {
                std::lock_guard lock(gate.mutex_);
                flight.outcome = outcome;
                flight.running = false;
                // Bumping the count, and not only clearing running, lets a waiter see this finish
                // even if another renewal has set running again before it wakes.
                ++flight.finished;
            }
            gate.changed_.notify_all();
        }
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<const void*, Flight> flights_;  // by token store: one per data folder
};

RenewalGate& renewal_gate()
{
    // A function-local static is built once, on first use, even with concurrent first callers, and
    // is shared by the whole process.
    static RenewalGate gate;
    return gate;
}

FormPairs code_exchange_form(std::string_view code, std::string_view redirect_uri, std::string_view code_verifier)
{
    return {{"grant_type", "authorization_code"},
            {"code", std::string(code)},
            {"redirect_uri", std::string(redirect_uri)},
            {"code_verifier", std::string(code_verifier)}};
}

FormPairs refresh_form(std::string_view refresh_token)
{
    return {{"grant_type", "refresh_token"}, {"refresh_token", std::string(refresh_token)}};
}

// A transport failure becomes Network with the client's text. Any reply that arrives, even one
// with an error status, is judged by read_token_response.
TokenResult<TokenResponse> send_token_request(const api::HttpClient& client, api::HttpRequest request)
{
    const auto response = client.send(std::move(request));
    if (!response) {
        return std::unexpected(TokenClientError::network(response.error()));
    }
    return read_token_response(*response);
}

TokenResult<void> renew_once(const app::AppHandle& app, std::chrono::milliseconds timeout)
{
    // A failed read of the store is a Store error. A missing or non-string value arrives as an
    // empty optional and becomes MissingRefreshToken. In neither case is a request sent.
    const auto stored = read_stored_token(app, kRefreshTokenKey);
    if (!stored) {
        return std::unexpected(TokenClientError::store());
    }
    if (!*stored) {
        return std::unexpected(TokenClientError::missing_refresh_token());
    }
    const std::string& refresh_token = **stored;
    const auto client = app.state.api_client();
    logging::info(kTokenClientLogTarget, "refreshing access token");
    auto tokens =
        send_token_request(*client, token_request(app.endpoints.sign_in_base, refresh_form(refresh_token), timeout));
    if (!tokens) {
        // The refresh token that was sent is attached to Http, Network and Parse failures, so a
        // later sign-out can compare it with the stored one.
        return std::unexpected(std::move(tokens.error()).with_refresh_token(refresh_token));
    }
    const auto saved = save_renewed_tokens(app, *tokens, refresh_token);
    if (!saved) {
        return std::unexpected(TokenClientError::store());
    }
    // False means the stored refresh token changed during the request; the reply is dropped, yet
    // the renewal still counts as a success.
    if (!*saved) {
        logging::info(kTokenClientLogTarget, "renewal dropped: the sign-in changed while it ran");
    }
    return {};
}

}  // namespace

TokenClientError::TokenClientError(Kind kind, HttpStatus status, std::string cause)
    : kind_(kind)
    , status_(status)
    , cause_(std::move(cause))
{}

TokenClientError TokenClientError::network(api::HttpError cause)
{
    return TokenClientError(Kind::Network, 0, std::move(cause.text));
}

TokenClientError TokenClientError::http(HttpStatus status)
{
    return TokenClientError(Kind::Http, status);
}

TokenClientError TokenClientError::missing_refresh_token()
{
    return TokenClientError(Kind::MissingRefreshToken);
}

TokenClientError TokenClientError::parse()
{
    return TokenClientError(Kind::Parse);
}

TokenClientError TokenClientError::store()
{
    return TokenClientError(Kind::Store);
}

TokenClientError TokenClientError::with_refresh_token(std::string refresh_token) &&
{
    refresh_token_ = std::move(refresh_token);
    return std::move(*this);
}

std::string_view TokenClientError::reason() const
{
    switch (kind_) {
    case Kind::Network:
        return "network";
    case Kind::Http:
        // Any status outside 500-599 counts as 4xx. For example, 503 gives "http_5xx", while 404
        // and 302 both give "http_4xx".
        return status_ >= 500 && status_ <= 599 ? "http_5xx" : "http_4xx";
    case Kind::MissingRefreshToken:
        return "missing";
    case Kind::Parse:
        return "parse";
    case Kind::Store:
        return "store";
    }
    return "store";
}

std::string token_endpoint(std::string_view sign_in_base)
{
    return std::string(sign_in_base) + "/desktop/token";
}

api::HttpRequest token_request(std::string_view sign_in_base, const FormPairs& form, std::chrono::milliseconds timeout)
{
    api::HttpRequest request;
    request.method = api::Method::Post;
    request.url = token_endpoint(sign_in_base);
    request.body = api::form_body(form);
    request.timeouts = api::Timeouts::whole_exchange(timeout);
    return request;
}

TokenResult<TokenResponse> read_token_response(const api::HttpResponse& response)
{
    // The status is checked first, so an error status with a cut-off body is Http, not Network.
    // Only a complete body of a successful reply is decoded.
    if (!response.is_success()) {
        return std::unexpected(TokenClientError::http(response.status));
    }
    // A reply cut off on the way (connection lost, time-out mid-body) says nothing about the refresh token.
    if (response.body_error) {
        return std::unexpected(TokenClientError::network(*response.body_error));
    }
    auto tokens = decode_token_response(response.body);
    // The token type is matched in any ASCII case, so "Bearer" passes, while a reply with valid
    // tokens and the type "mac" is a Parse failure.
    if (!tokens || !is_bearer(tokens->token_type)) {
        return std::unexpected(TokenClientError::parse());
    }
    return std::move(*tokens);
}

TokenResult<TokenResponse> exchange_code(const api::HttpClient& client,
                                         std::string_view sign_in_base,
                                         std::string_view code,
                                         std::string_view redirect_uri,
                                         std::string_view code_verifier,
                                         std::chrono::milliseconds timeout)
{
    logging::info(kTokenClientLogTarget, "exchanging authorization code for tokens");
    return send_token_request(
        client, token_request(sign_in_base, code_exchange_form(code, redirect_uri, code_verifier), timeout));
}

TokenResult<void> refresh_tokens(const app::AppHandle& app, std::chrono::milliseconds timeout)
{
    // Callers share a renewal only when their app.stores sits at the same address.
    return renewal_gate().run(&app.stores, [&app, timeout] { return renew_once(app, timeout); });
}

AppError refresh_error_to_app_error(const TokenClientError& error)
{
    switch (error.kind()) {
    case TokenClientError::Kind::Network:
        return AppError::auth_message("Could not reach Quillbird. Please try again.");
    case TokenClientError::Kind::Http:
        // A 503 asks the user to retry. A 401 or 400 asks them to sign in again, the same message
        // as having no refresh token at all.
        if (error.status() >= 500 && error.status() <= 599) {
            return AppError::auth_message("Quillbird is temporarily unavailable. Please try again.");
        }
        return AppError::auth_message("Session expired. Please sign in again.");
    case TokenClientError::Kind::MissingRefreshToken:
        return AppError::auth_message("Session expired. Please sign in again.");
    case TokenClientError::Kind::Parse:
        return AppError::auth_message("Sign in failed. Please try again.");
    case TokenClientError::Kind::Store:
        break;
    }
    return AppError::auth_message("Could not access your saved session. Please sign in again.");
}

}  // namespace quillbird::auth
