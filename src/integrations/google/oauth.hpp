// Connecting a Google account: the authorization-code flow with PKCE through the system browser and a loopback
// redirect, the code exchange, the reply checks, the account's user info, and the store written once all answered.
#pragma once

#include "api/http_client.hpp"
#include "app/app_handle.hpp"
#include "browser_flow/one_shot.hpp"
#include "config/endpoints.hpp"
#include "error/app_error.hpp"
#include "integrations/google/loopback.hpp"
#include "integrations/google/service.hpp"
#include "integrations/google/token_client.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <variant>

namespace quillbird::integrations::google {

using CancelSignal = std::monostate;

struct GoogleUserInfo
{
    std::string sub;  // the account id
    std::string email;
};

// "{auth endpoint}?client_id=…&redirect_uri=…&response_type=code&scope=…&code_challenge=…
// &code_challenge_method=S256&state=…&access_type=offline&prompt=consent", the values form-encoded.
Result<std::string> build_google_auth_url(std::string_view auth_endpoint,
                                          std::string_view scopes,
                                          std::string_view redirect_uri,
                                          std::string_view code_challenge,
                                          std::string_view state);

// The account behind an access token. Integration "Could not verify your Google account. Please try again.", with
// the transport's text when nothing answered; an answer that is not user info (any status) fails the same way.
Result<GoogleUserInfo> fetch_google_user_info(const api::HttpClient& client,
                                              const config::Endpoints& endpoints,
                                              std::string_view access_token,
                                              std::chrono::milliseconds timeout = kGoogleRequestTimeout);

struct ConnectLimits
{
    // The wait for the browser's redirect; the connect then gives up.
    std::chrono::milliseconds redirect_wait{std::chrono::seconds(300)};
    LoopbackLimits loopback;
    std::chrono::milliseconds request_timeout{kGoogleRequestTimeout};
};

// Runs one connect to its end: "{name} connection canceled." when `cancel` fires or its sender is dropped while
// the browser is out, "{name} connection timed out. Please try again." after the redirect wait. Nothing is
// stored unless the tokens passed their checks and user info answered.
boost::asio::awaitable<Result<GoogleServiceStatus>> run_google_oauth_flow(
    app::AppHandle app,
    GoogleServiceConfig config,
    browser_flow::OneShotReceiver<CancelSignal> cancel,
    ConnectLimits limits = {});

}  // namespace quillbird::integrations::google
