/*
 * Tests that the auth commands can be reached by name through app::Dispatcher, and that each reply
 * carries its function's result. The call helper builds a dispatcher over all_commands, dispatches
 * with an empty JSON object as arguments, and blocks on a PromisedResponder for the (success,
 * json) pair. Errors come back as an object with kind and message. The sign-in flow commands are
 * refused with a state error when the handle holds no flow state.
 */
#include "auth/commands.hpp"

#include "app/commands.hpp"
#include "app/dispatcher.hpp"
#include "auth/callback.hpp"
#include "oauth/query_param.hpp"
#include "sign_in_fixture.hpp"
#include "support/promised_responder.hpp"

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <utility>

namespace quillbird::auth {
namespace {

using namespace std::chrono_literals;

class AuthCommandsTest : public SignInFixture
{
protected:
    std::pair<bool, app::Json> call(const app::AppHandle& handle, std::string_view command)
    {
        // A new dispatcher is built per call. dispatch must accept the command name, and the
        // answer arrives later through the responder, which wait() blocks on.
        const app::Dispatcher dispatcher(app::all_commands(), handle);
        auto responder = std::make_shared<testing::PromisedResponder>();
        EXPECT_TRUE(dispatcher.dispatch(command, nlohmann::json::object(), responder));
        return responder->wait();
    }
};

TEST_F(AuthCommandsTest, AnswerTheirBodiesResults)
{
    sign_in();
    EXPECT_EQ(call(app, "get_auth_status"), std::make_pair(true, app::Json(true)));
    EXPECT_EQ(call(app, "cancel_oauth_flow"), std::make_pair(true, app::Json(nullptr)));
    // After a 503, refresh_access_token fails, and the error is sent as an object with kind "auth"
    // and the user-facing message.
    script_token_endpoint({testing::Answer::with_status(503)});
    EXPECT_EQ(call(app, "refresh_access_token"),
              std::make_pair(
                  false,
                  app::Json{{"kind", "auth"}, {"message", "Quillbird is temporarily unavailable. Please try again."}}));
    EXPECT_EQ(call(app, "logout"), std::make_pair(true, app::Json(nullptr)));
    EXPECT_EQ(call(app, "get_auth_status"), std::make_pair(true, app::Json(false)));
}

TEST_F(AuthCommandsTest, StartOauthFlowAnswersNullOnceTheTokensAreStored)
{
    fake.windows.add_window("main");
    script_token_endpoint({reply("new-access", "new-refresh")});
    // Acts as the browser: when the flow opens its page, the callback link is built with the state
    // from that page, so it matches the running flow.
    fake.opener.on_open = [this](const std::string& url) {
        const auto link = "quillbird://callback?code=c&state=" + *oauth::query_param(url, "state");
        handle_auth_callback(app, boost::urls::parse_uri(link).value());
    };

    EXPECT_EQ(call(app, "start_oauth_flow"), std::make_pair(true, app::Json(nullptr)));
    EXPECT_EQ(stored(kAccessTokenKey), "new-access");
}

TEST_F(AuthCommandsTest, WithoutTheSignInStateTheFlowCommandsAreRefused)
{
    // A copy of the handle without the sign-in state; the fixture's own app keeps its state.
    auto unmanaged = app;
    unmanaged.sign_in_flow.reset();
    for (const std::string command : {"start_oauth_flow", "cancel_oauth_flow"}) {
        SCOPED_TRACE(command);
        // The refusal text names the field and the command, in the same form for both flow
        // commands.
        EXPECT_EQ(call(unmanaged, command),
                  std::make_pair(false,
                                 app::Json("state not managed for field `flowState` on command `" + command
                                           + "`. You must call `.manage()` before using this command")));
    }
}

}  // namespace
}  // namespace quillbird::auth
