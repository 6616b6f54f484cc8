/*
 * Tests the three Google Drive status commands as the dispatcher runs them: `call` looks a command
 * up by name in drive::status_commands() and runs it against the fixture's app, and each test then
 * checks the answered JSON, the store, the captured log and the fake token server. GoogleFixture
 * holds the shared state (app handle, log, server, clock) and helpers such as connect and
 * let_access_token_expire, so each row or loop pass first resets the parts it depends on.
 */
#include "integrations/google/drive/status_commands.hpp"

#include "app/commands.hpp"
#include "google_fixture.hpp"
#include "support/call_command.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace quillbird::integrations::google {
namespace {

using testing::Answer;

class StatusCommandsTest : public GoogleFixture
{
protected:
    // The answered JSON; a failed call reads as the string "failed".
    app::Json answered(std::string_view name)
    {
        // A failed outcome is recorded as a test failure and still returns a plain value, so the
        // caller's comparison fails readably instead of throwing on a missing value.
        const auto outcome = call(name);
        EXPECT_TRUE(outcome.has_value()) << name;
        return outcome.value_or("failed");
    }

    app::Outcome call(std::string_view name) { return testing::call_command(drive::status_commands(), app, name); }
};

TEST_F(StatusCommandsTest, AreRegisteredInTheDispatcher)
{
    // Gathers every registered name so that a command registered twice, or not at all, shows as a
    // count other than 1.
    std::vector<std::string> names;
    for (const auto& command : app::all_commands()) {
        names.push_back(command.name);
    }
    for (const auto* name : {"get_google_drive_status", "disconnect_google_drive", "get_google_drive_access_token"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
}

TEST_F(StatusCommandsTest, StatusReadsOnlyTheRefreshTokenAndTheEmail)
{
    struct Row
    {
        std::string name;
        std::function<void()> prepare;
        app::Json status;
    };

    // Only the refresh token and the e-mail decide the answer: an expired access token still reads
    // as connected, a refresh token alone is connected with a null e-mail, and an empty refresh
    // token reads as not connected.
    const std::vector<Row> rows = {
        {"nothing stored", [] {}, {{"connected", false}, {"email", nullptr}}},
        {"connected", [this] { connect(); }, {{"connected", true}, {"email", "ada@example.com"}}},
        {"connected, the access token long expired",
         [this] {
             connect();
             let_access_token_expire();
         },
         {{"connected", true}, {"email", "ada@example.com"}}},
        {"a refresh token without an e-mail",
         [this] { ASSERT_TRUE(store_google_tokens(app, kStoreFile, "a", 3600, "r").has_value()); },
         {{"connected", true}, {"email", nullptr}}},
        {"an empty refresh token", [this] { connect(""); }, {{"connected", false}, {"email", nullptr}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing before each row keeps one row's stored tokens from leaking into the next row's
        // answer.
        ASSERT_TRUE(clear_service_store(app, kStoreFile).has_value());
        row.prepare();
        EXPECT_EQ(answered("get_google_drive_status"), row.status);
    }
    // A status read never renews, so no row may reach the token server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(StatusCommandsTest, DisconnectClearsLocallyAndLogsBothLines)
{
    // A real connection and an already empty store must both answer null and write the same two
    // log lines.
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "an empty store");
        // Cleared per pass so each pass is compared only with its own lines.
        log.clear();
        if (connected) {
            connect();
        }

        EXPECT_EQ(answered("disconnect_google_drive"), nullptr);

        EXPECT_TRUE(store_is_empty());
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] google drive disconnected",
                      "[INFO][quillbird_desktop_lib::integrations::google::oauth] Google Drive tokens cleared"}));
    }
    // A disconnect the user asks for is expected to emit no disconnect event and to send nothing
    // to the token server.
    EXPECT_TRUE(disconnect_events().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(StatusCommandsTest, AccessTokenAnswersTheRenewedToken)
{
    connect();
    let_access_token_expire();
    // A single scripted reply. Because the token has expired, the command must renew it and answer
    // the renewed access token.
    script_token_endpoint({Answer::with_status(200, google_token_reply("new-access"))});

    EXPECT_EQ(answered("get_google_drive_access_token"), "new-access");
}

}  // namespace
}  // namespace quillbird::integrations::google
