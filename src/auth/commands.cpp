/*
 * Exposes the auth operations as named front-end commands. Each handler turns a Result, or an
 * awaited one, into an app::Outcome. The start and cancel handlers first check that the handle
 * carries a sign-in flow and otherwise answer state-not-managed, naming flowState.
 */
#include "auth/commands.hpp"

#include "auth/access_token.hpp"
#include "auth/auth_status.hpp"
#include "auth/sign_in_flow.hpp"

namespace quillbird::auth {
namespace {

boost::asio::awaitable<app::Outcome> run_start_oauth_flow(const app::AppHandle& app, const app::Args&)
{
    if (!app.sign_in_flow) {
        co_return app::answer_state_not_managed("flowState", "start_oauth_flow");
    }
    // Suspends until the flow ends; answer_result turns its value or error into the command's
    // answer.
    const auto signed_in = co_await start_oauth_flow(app, app.sign_in_flow);
    co_return app::answer_result(signed_in);
}

boost::asio::awaitable<app::Outcome> run_get_auth_status(const app::AppHandle& app, const app::Args&)
{
    const auto status = co_await get_auth_status(app);
    co_return app::answer_result(status);
}

app::Outcome run_cancel_oauth_flow(const app::AppHandle& app, const app::Args&)
{
    if (!app.sign_in_flow) {
        return app::answer_state_not_managed("flowState", "cancel_oauth_flow");
    }
    // Answers null whatever cancel_oauth_flow found to cancel.
    cancel_oauth_flow(*app.sign_in_flow);
    return app::answer_null();
}

}  // namespace

std::vector<app::Handler> commands()
{
    // refresh_access_token and logout run synchronously in lambdas. start_oauth_flow and
    // get_auth_status are coroutines because they await their operations.
    return {
        {"start_oauth_flow", run_start_oauth_flow},
        {"cancel_oauth_flow", run_cancel_oauth_flow},
        {"get_auth_status", run_get_auth_status},
        {"refresh_access_token",
         [](const app::AppHandle& app, const app::Args&) {
             return app::answer_result(refresh_access_token(app));
         }},
        {"logout",
         [](const app::AppHandle& app, const app::Args&) {
             return app::answer_result(logout(app));
         }},
    };
}

}  // namespace quillbird::auth
