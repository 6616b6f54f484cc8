/*
 * Drives one sign-in from the authorize URL to stored tokens. start_oauth_flow makes a PKCE pair,
 * claims the flow slot for a state value, builds the authorize URL from both, opens the browser
 * and suspends until the deep-link answer arrives or the wait ends. The code it receives is traded
 * for tokens with the verifier of the same pair and saved through the token store, and each
 * failure on the way becomes an AppError with a message for the user. The flow state is shared
 * with the browser opener's callback and with cancel_oauth_flow, which can end a pending wait from
 * outside.
 */
#include "auth/sign_in_flow.hpp"

#include "app/app_state.hpp"
#include "auth/auth_status.hpp"
#include "auth/token_client.hpp"
#include "auth/token_store.hpp"
#include "config/endpoints.hpp"
#include "logging/log.hpp"
#include "oauth/opener.hpp"
#include "oauth/pkce.hpp"
#include "settings/window_settings.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace quillbird::auth {
namespace {

// Only a Network failure keeps the client's text as the cause; Http, Parse, Store and every other
// kind read "Sign in failed. Please try again." with nothing attached.
AppError exchange_error_to_app_error(const TokenClientError& error)
{
    if (error.kind() == TokenClientError::Kind::Network) {
        return AppError::auth("Sign in failed. Please check your internet connection and try again.", error.cause());
    }
    return AppError::auth_message("Sign in failed. Please try again.");
}

}  // namespace

Result<std::string> build_authorize_url(std::string_view sign_in_base,
                                        std::string_view code_challenge,
                                        std::string_view state)
{
    // The path is appended as text, so a base ending in '/' gives "//desktop/authorize". A base
    // with no scheme does not parse as absolute and fails with the generic message.
    const std::string base = std::string(sign_in_base) + "/desktop/authorize";
    const auto parsed = boost::urls::parse_absolute_uri(base);
    if (!parsed) {
        return fail(AppError::auth_message("Something went wrong. Please try again."));
    }
    boost::urls::url url(*parsed);
    // Boost leaves ':' and '/' bare in a query; the page expects the values encoded as an HTML form would.
    const auto query = api::form_body({{"client_id", std::string(kClientId)},
                                       {"redirect_uri", std::string(kRedirectUri)},
                                       {"response_type", "code"},
                                       {"code_challenge", std::string(code_challenge)},
                                       {"code_challenge_method", "S256"},
                                       {"scope", std::string(kScope)},
                                       {"state", std::string(state)}});
    // set_encoded_query takes the bytes as already percent-encoded, so the form encoding reaches
    // the URL unchanged.
    url.set_encoded_query(query.bytes);
    return std::string(url.buffer());
}

AppError auth_flow_error_to_app_error(const browser_flow::BrowserFlowError& error)
{
    using Kind = browser_flow::BrowserFlowError::Kind;
    switch (error.kind) {
    case Kind::AlreadyOpen:
        return AppError::auth_message("Sign in is already in progress.");
    case Kind::Canceled:
        return AppError::auth_message("Sign in canceled.");
    case Kind::TimedOut:
        return AppError::auth_message("Sign in timed out. Please try again.");
    // NotOpened is reported as an io error and the other kinds as auth errors. Failed, and any
    // value outside the listed kinds, show the flow's own message.
    case Kind::NotOpened:
        return AppError::io_message("Could not open your browser. Please try again.");
    case Kind::Failed:
        break;
    }
    return AppError::auth_message(error.message);
}

boost::asio::awaitable<Result<void>> start_oauth_flow(app::AppHandle app,
                                                      std::shared_ptr<SignInFlowState> flows,
                                                      std::chrono::milliseconds wait)
{
    const auto pkce = oauth::generate_pkce();
    auto guard = browser_flow::begin_flow(flows);
    if (!guard) {
        co_return fail(auth_flow_error_to_app_error(guard.error()));
    }
    // The state comes from the guard, so begin_flow must succeed before the URL can be built; the
    // opener callback below captures the same value.
    const auto url = build_authorize_url(app.endpoints.sign_in_base, pkce.code_challenge, guard->state());
    if (!url) {
        co_return fail(url.error());
    }
    logging::info(kCommandsLogTarget, "oauth flow started");
    // Kept to the end of the command: the window comes back on top after the tokens are stored or the sign-in failed.
    const auto suspension = settings::suspend_always_on_top(app);
    if (!suspension) {
        co_return fail(suspension.error());
    }
    // The opener's failure, however late, ends this round trip's wait (and never a later one's).
    oauth::open_in_browser(app.opener, *url, [flows, state = guard->state()](Result<void> opened) {
        if (!opened) {
            flows->fail_opening(state);
        }
    });
    const auto answer = co_await guard->wait(wait);
    if (!answer) {
        co_return fail(auth_flow_error_to_app_error(answer.error()));
    }
    // The redirect URI repeats the one sent in the authorize URL, as the code exchange requires,
    // and the verifier belongs to the challenge sent there. No timeout is passed, so the default
    // of kTokenRequestTimeout applies.
    const auto tokens = exchange_code(
        *app.state.api_client(), app.endpoints.sign_in_base, answer->code, kRedirectUri, pkce.code_verifier);
    if (!tokens) {
        co_return fail(exchange_error_to_app_error(tokens.error()));
    }
    if (auto saved = save_tokens(app, *tokens); !saved) {
        co_return fail(saved.error());
    }
    logging::info(kCommandsLogTarget, "oauth flow completed, tokens stored");
    co_return Result<void>();
}

void cancel_oauth_flow(SignInFlowState& flows)
{
    flows.cancel();
    logging::info(kCommandsLogTarget, "oauth flow canceled by user");
}

}  // namespace quillbird::auth
