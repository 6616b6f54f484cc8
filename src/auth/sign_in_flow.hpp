// The sign-in: the authorization-code flow with PKCE through the system browser, answered through the deep link
// "quillbird://callback".
#pragma once

#include "app/app_handle.hpp"
#include "auth/types.hpp"
#include "browser_flow/browser_flow.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace quillbird::auth {

using SignInFlowState = browser_flow::BrowserFlowState<OAuthCallbackParams>;

inline constexpr std::string_view kClientId = "quillbird-desktop";
inline constexpr std::string_view kRedirectUri = "quillbird://callback";
inline constexpr std::string_view kScope = "sessions profiles forms";

// "{sign_in_base}/desktop/authorize?client_id=…&redirect_uri=…&response_type=code&code_challenge=…
// &code_challenge_method=S256&scope=…&state=…", the values form-encoded.
Result<std::string> build_authorize_url(std::string_view sign_in_base,
                                        std::string_view code_challenge,
                                        std::string_view state);

// The auth error shown for a round trip that ended without a code.
AppError auth_flow_error_to_app_error(const browser_flow::BrowserFlowError& error);

// Opens the authorization page, waits up to `wait` for the callback (holding no thread), trades the code for
// tokens and stores them. A browser that the opener reports as failed ends the wait at once. The main window is
// off always-on-top from just before the browser opens until this returns.
boost::asio::awaitable<Result<void>> start_oauth_flow(app::AppHandle app,
                                                      std::shared_ptr<SignInFlowState> flows,
                                                      std::chrono::milliseconds wait = browser_flow::kAnswerWait);

// Ends a pending sign-in with "Sign in canceled."; logged even when nothing is pending.
void cancel_oauth_flow(SignInFlowState& flows);

}  // namespace quillbird::auth
