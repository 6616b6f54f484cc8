/*
 * Routes the sign-in page's callback link to the pending sign-in flow. It reads state, error and
 * code from the link's query and calls fail or deliver on the flow, keyed by that state.
 */
#include "auth/callback.hpp"

#include "auth/sign_in_flow.hpp"
#include "logging/log.hpp"
#include "oauth/query_param.hpp"

namespace quillbird::auth {

void handle_auth_callback(const app::AppHandle& app, const boost::urls::url_view& url)
{
    logging::info(kCallbackLogTarget, "deep link callback received");
    // Without a sign-in flow in the handle, the link is only logged.
    if (!app.sign_in_flow) {
        return;
    }
    const std::string_view link = url.buffer();
    const auto state = oauth::query_param(link, "state");
    if (!state) {
        logging::warn(kCallbackLogTarget, "oauth callback missing state parameter");
        return;
    }
    // A refusal wins over a code that came along with it.
    if (oauth::query_param(link, "error")) {
        app.sign_in_flow->fail(*state, "You denied access. To continue, sign in and click Allow Access.");
        return;
    }
    auto code = oauth::query_param(link, "code");
    // A state that comes with neither an error nor a code fails the flow instead of leaving it
    // waiting.
    if (!code) {
        app.sign_in_flow->fail(*state, "Missing code in callback.");
        return;
    }
    app.sign_in_flow->deliver(*state, OAuthCallbackParams{std::move(*code)});
}

}  // namespace quillbird::auth
