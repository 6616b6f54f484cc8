/*
 * Runs a Google connect end to end. It binds a listener on a loopback port chosen by the system
 * and builds the authorization URL with a PKCE challenge and a random state. It then opens the
 * browser and races three waits: the loopback server, the caller's cancel signal or timeout, and a
 * browser-open refusal. The winner closes the others. A successful redirect's code is exchanged
 * with the PKCE verifier and the same redirect URI. The token reply is checked, user info is
 * fetched, and the connection is stored only when all of these succeed.
 */
#include "integrations/google/oauth.hpp"

#include "api/strict_json.hpp"
#include "app/app_state.hpp"
#include "config/build_config.hpp"
#include "integrations/google/token_store.hpp"
#include "logging/log.hpp"
#include "oauth/opener.hpp"
#include "oauth/pkce.hpp"
#include "oauth/random.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <fmt/format.h>

#include <array>
#include <memory>
#include <utility>

namespace quillbird::integrations::google {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::string_view kSomethingWentWrong = "Something went wrong. Please try again.";
constexpr std::string_view kNoLocalServer = "Could not start a local server for Google sign-in. Please try again.";
constexpr std::string_view kNoBrowser = "Could not open your browser. Please try again.";
constexpr std::string_view kCanceled = "{} connection canceled.";
constexpr std::string_view kTimedOut = "{} connection timed out. Please try again.";
constexpr std::string_view kUnverified = "Could not verify your Google account. Please try again.";

// The order is used by the get(0) and get(1) reads in decode_user_info.
constexpr std::array<std::string_view, 2> kUserInfoKeys{"sub", "email"};

AppError integration(std::string_view message)
{
    return AppError::integration_message(std::string(message));
}

AppError named_integration(std::string_view format, std::string_view name)
{
    return AppError::integration_message(fmt::format(fmt::runtime(format), name));
}

// Strict JSON limited to the listed keys, with both `sub` and `email` required as text. The first
// failure's message is passed up unchanged.
api::json::Decoded<GoogleUserInfo> decode_user_info(std::string_view body)
{
    const auto parsed = api::json::parse_strict(body);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    const auto fields = api::json::RecordFields::read(*parsed, kUserInfoKeys);
    if (!fields) {
        return std::unexpected(fields.error());
    }
    auto sub = api::json::required_text(fields->get(0), kUserInfoKeys[0]);
    if (!sub) {
        return std::unexpected(sub.error());
    }
    auto email = api::json::required_text(fields->get(1), kUserInfoKeys[1]);
    if (!email) {
        return std::unexpected(email.error());
    }
    return GoogleUserInfo{.sub = std::move(*sub), .email = std::move(*email)};
}

struct BoundListener
{
    tcp::acceptor acceptor;
    unsigned short port;
};

// Port 0 lets the system pick a free port; local_endpoint reports which one was chosen. Each step
// runs only if the previous one succeeded, and any failure yields the same local-server message
// without the error's details.
Result<BoundListener> bind_loopback(const asio::any_io_executor& executor)
{
    tcp::acceptor acceptor(executor);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    const auto bound = error ? tcp::endpoint() : acceptor.local_endpoint(error);
    if (error) {
        return fail(integration(kNoLocalServer));
    }
    return BoundListener{std::move(acceptor), bound.port()};
}

// Ends only when the opener reports that no browser took the page.
asio::awaitable<void> until_browser_refused(browser_flow::OneShotReceiver<CancelSignal> refusal)
{
    // A CancelSignal means the opener reported failure. Any other report leaves this coroutine
    // waiting forever on a timer set to time_point::max, so in the race it ends only when another
    // wait wins.
    const auto report = co_await refusal.receive(std::nullopt);
    if (std::holds_alternative<CancelSignal>(report)) {
        co_return;
    }
    asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
}

// Opens the page; a refusal, however late, fires the returned receiver.
browser_flow::OneShotReceiver<CancelSignal> open_browser(oauth::Opener& opener, const std::string& url)
{
    // The sender sits behind a shared_ptr so the callback can own it whenever it runs, however
    // late. Nothing is sent when the open succeeds.
    auto [sender, receiver] = browser_flow::make_one_shot<CancelSignal>();
    auto refusal = std::make_shared<browser_flow::OneShotSender<CancelSignal>>(std::move(sender));
    oauth::open_in_browser(opener, url, [refusal](Result<void> opened) {
        if (!opened) {
            (void)std::move(*refusal).send(CancelSignal{});
        }
    });
    return std::move(receiver);
}

}  // namespace

Result<std::string> build_google_auth_url(std::string_view auth_endpoint,
                                          std::string_view scopes,
                                          std::string_view redirect_uri,
                                          std::string_view code_challenge,
                                          std::string_view state)
{
    // The endpoint must be an absolute URI; anything else fails with the generic message.
    const auto parsed = boost::urls::parse_absolute_uri(auth_endpoint);
    if (!parsed) {
        return fail(integration(kSomethingWentWrong));
    }
    boost::urls::url url(*parsed);
    // Boost leaves ':' and '/' bare in a query; Google gets the values encoded as an HTML form would.
    const auto query = api::form_body({{"client_id", std::string(config::kGoogleClientId)},
                                       {"redirect_uri", std::string(redirect_uri)},
                                       {"response_type", "code"},
                                       {"scope", std::string(scopes)},
                                       {"code_challenge", std::string(code_challenge)},
                                       {"code_challenge_method", "S256"},
                                       {"state", std::string(state)},
                                       {"access_type", "offline"},
                                       {"prompt", "consent"}});
    // Replaces any query already present on the endpoint with the form-encoded parameters.
    url.set_encoded_query(query.bytes);
    return std::string(url.buffer());
}

Result<GoogleUserInfo> fetch_google_user_info(const api::HttpClient& client,
                                              const config::Endpoints& endpoints,
                                              std::string_view access_token,
                                              std::chrono::milliseconds timeout)
{
    api::HttpRequest request;
    request.url = endpoints.google_userinfo;
    request.add_bearer_auth(access_token);
    request.timeouts = api::Timeouts::whole_exchange(timeout);
    const auto outcome = client.send(std::move(request));
    // Nothing answered: the message is kept, with the transport's text added as detail.
    if (!outcome) {
        return fail(AppError::integration(std::string(kUnverified), outcome.error().text));
    }
    if (outcome->body_error) {
        return fail(integration(kUnverified));
    }
    // An error answer has no `sub` or `email`, so the status needs no look of its own.
    auto info = decode_user_info(outcome->body);
    if (!info) {
        return fail(integration(kUnverified));
    }
    return std::move(*info);
}

// The results of the three-way race are handled in order: browser refusal, then cancel or timeout,
// then the redirect outcome.
asio::awaitable<Result<GoogleServiceStatus>> run_google_oauth_flow(app::AppHandle app,
                                                                   GoogleServiceConfig config,
                                                                   browser_flow::OneShotReceiver<CancelSignal> cancel,
                                                                   ConnectLimits limits)
{
    using namespace asio::experimental::awaitable_operators;
    logging::info(kOAuthLogTarget, "{} oauth flow started", config.name);
    const auto pkce = oauth::generate_pkce();
    // Sent in the URL, then compared by the loopback server against the redirect's state.
    const std::string state = oauth::random_alphanumeric(32);
    auto listener = bind_loopback(co_await asio::this_coro::executor);
    if (!listener) {
        co_return fail(listener.error());
    }
    logging::debug(kOAuthLogTarget, "{} oauth loopback server started on port {}", config.name, listener->port);
    const std::string redirect_uri = fmt::format("http://127.0.0.1:{}", listener->port);
    const auto url =
        build_google_auth_url(app.endpoints.google_auth, config.scopes, redirect_uri, pkce.code_challenge, state);
    if (!url) {
        co_return fail(url.error());
    }
    auto refusal = open_browser(app.opener, *url);

    // Named, as g++ 12 may destroy a temporary inside a co_await expression twice.
    auto redirect = run_loopback_server(std::move(listener->acceptor), config.name, state, limits.loopback);
    auto canceled = cancel.receive(limits.redirect_wait);
    auto refused = until_browser_refused(std::move(refusal));
    // The nested `||` flattens into one variant: index 0 is the loopback result, 1 is the cancel
    // receive, and 2 is the browser refusal.
    auto first_two = std::move(redirect) || std::move(canceled);
    auto any = std::move(first_two) || std::move(refused);
    // Whichever ends first closes the others: the listener and its connections with it.
    auto ended = co_await std::move(any);
    if (ended.index() == 2) {
        co_return fail(integration(kNoBrowser));
    }
    if (ended.index() == 1) {
        // A WaitTimedOut means `redirect_wait` elapsed. Every other cancel result is reported as a
        // user cancel.
        if (std::holds_alternative<browser_flow::WaitTimedOut>(std::get<1>(ended))) {
            co_return fail(named_integration(kTimedOut, config.name));
        }
        logging::info(kOAuthLogTarget, "{} connect canceled by user", config.name);
        co_return fail(named_integration(kCanceled, config.name));
    }
    const auto callback = std::get<0>(std::move(ended));
    // Loopback failures (refused consent, state mismatch, listener error) are returned as they
    // are.
    if (!callback) {
        co_return fail(callback.error());
    }

    // One client serves both the code exchange and the user-info request.
    const auto client = app.state.api_client();
    const auto reply = exchange_google_code(
        *client, app.endpoints, callback->code, pkce.code_verifier, redirect_uri, limits.request_timeout);
    if (!reply) {
        co_return fail(reply.error());
    }
    if (auto checked = check_google_token_response(*reply, config); !checked) {
        co_return fail(checked.error());
    }
    const auto user = fetch_google_user_info(*client, app.endpoints, reply->access_token, limits.request_timeout);
    if (!user) {
        co_return fail(user.error());
    }
    // Built only after the token checks and the user-info fetch have passed, so a partial
    // connection is never stored.
    const GoogleConnection connection{.access_token = reply->access_token,
                                      .lifetime_seconds = reply->expires_in,
                                      .refresh_token = reply->refresh_token,
                                      .email = user->email,
                                      .user_id = user->sub};
    if (auto stored = store_google_connection(app, config.token_store_file, connection); !stored) {
        co_return fail(stored.error());
    }
    logging::info(kOAuthLogTarget, "{} oauth flow completed, tokens stored", config.name);
    co_return GoogleServiceStatus{.connected = true, .email = user->email};
}

}  // namespace quillbird::integrations::google
