/*
 * Tests for get_auth_status, which reports whether the user is signed in, and for logout. With no
 * refresh token the answer is false, and with an unexpired access token it is true. With an
 * expired access token a renewal runs against the fake token endpoint, and some failures are
 * retried once after a 250 ms pause. Only a lasting refusal clears both tokens and emits
 * "session-expired"; network errors, 5xx, 429, a redirect and store failures keep the sign-in and
 * log why. Other tests check that a renewal ending after a logout, or after a sign-in as another
 * account, neither overwrites nor clears what was stored in the meantime.
 */
#include "auth/auth_status.hpp"

#include "settings/settings_store.hpp"
#include "sign_in_fixture.hpp"
#include "store/json_store.hpp"
#include "support/run_to_end.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::auth {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::EmittedEvent;

// This is the only event expected when a refused renewal signs the user out, and it carries a null
// payload.
const EmittedEvent kSessionExpired{"session-expired", nullptr};

// Builds a log line in the captured format for the auth commands target. For example, ("WARN",
// "x") gives "[WARN][quillbird_desktop_lib::auth::commands] x".
std::string commands_line(std::string_view level, std::string_view message)
{
    return fmt::format("[{}][quillbird_desktop_lib::auth::commands] {}", level, message);
}

class AuthStatusTest : public SignInFixture
{};

TEST_F(AuthStatusTest, WithoutARefreshTokenTheAnswerIsFalseAndNothingHappens)
{
    // A missing refresh token gives false, with no request, no event and no line from the commands
    // target.
    EXPECT_EQ(testing::run_to_end(get_auth_status(app)), Result<bool>(false));
    EXPECT_TRUE(token_requests().empty());
    EXPECT_TRUE(fake.events.emitted().empty());
    EXPECT_TRUE(lines_of(kCommandsLogTarget).empty());
}

TEST_F(AuthStatusTest, AnUnexpiredAccessTokenIsSignedInWithoutARequest)
{
    sign_in();
    EXPECT_EQ(testing::run_to_end(get_auth_status(app)), Result<bool>(true));
    EXPECT_TRUE(token_requests().empty());
}

TEST_F(AuthStatusTest, AStoredExpiryOfTheWrongTypeFailsAndClearsNothing)
{
    // Three stored expiries that are refused: a negative integer, a numeric string and a
    // floating-point value. Each fails as an auth error before any request, and the refresh token
    // stays in place.
    for (const nlohmann::json& expiry : {nlohmann::json(-5), nlohmann::json("1700000000"), nlohmann::json(12.0)}) {
        SCOPED_TRACE(expiry.dump());
        sign_in();
        (*open_token_store(app))->set(kAccessTokenExpiresAtKey, expiry);

        const auto status = testing::run_to_end(get_auth_status(app));

        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error().kind(), ErrorKind::Auth);
        EXPECT_EQ(status.error().message(), "Session expired. Please sign in again.");
        EXPECT_EQ(stored(kRefreshTokenKey), "old-refresh");
        EXPECT_TRUE(token_requests().empty());
    }
}

// What an expired access token comes to, for each way the renewal can end. Only a refusal for good signs out.
TEST_F(AuthStatusTest, ARenewalOutcomeKeepsOrEndsTheSignIn)
{
    struct Row
    {
        std::string name;
        std::vector<Answer> answers;
        bool signed_in;
        std::size_t requests;
        std::vector<std::string> lines;
    };

    // One answer in a row serves every request, which is how the 429, 500 and network rows each
    // make two requests. A 5xx, a 429 and a network failure are retried once. A 400, a 401, a
    // reply without tokens and a foreign token type sign the user out at once. A 302 is neither
    // retried nor a sign-out.
    const std::vector<Row> rows = {
        {"200 renews", {reply("new-access", "new-refresh")}, true, 1, {}},
        {"503 then 200",
         {Answer::with_status(503), reply("new-access", "new-refresh")},
         true,
         2,
         {commands_line("WARN", "auth_refresh_retry reason=http_5xx, delay_ms=250")}},
        {"400 is a refusal",
         {Answer::with_status(400, R"({"error":"invalid_grant"})")},
         false,
         1,
         {commands_line("WARN", "auth_refresh_failed reason=http_4xx outcome=signed_out")}},
        {"401 is a refusal",
         {Answer::with_status(401)},
         false,
         1,
         {commands_line("WARN", "auth_refresh_failed reason=http_4xx outcome=signed_out")}},
        {"a reply without tokens is a refusal",
         {Answer::with_status(200, R"({"token_type":"bearer"})")},
         false,
         1,
         {commands_line("WARN", "auth_refresh_failed reason=parse outcome=signed_out")}},
        {"a reply with another token type is a refusal",
         {Answer::with_status(200, token_reply("a", "r", 60, "mac"))},
         false,
         1,
         {commands_line("WARN", "auth_refresh_failed reason=parse outcome=signed_out")}},
        {"429 twice keeps the sign-in",
         {Answer::with_status(429)},
         true,
         2,
         {commands_line("WARN", "auth_refresh_retry reason=http_4xx, delay_ms=250"),
          commands_line("WARN", "auth_refresh_failed reason=http_4xx outcome=kept_signed_in")}},
        {"500 twice keeps the sign-in",
         {Answer::with_status(500)},
         true,
         2,
         {commands_line("WARN", "auth_refresh_retry reason=http_5xx, delay_ms=250"),
          commands_line("WARN", "auth_refresh_failed reason=http_5xx outcome=kept_signed_in")}},
        {"no answer twice keeps the sign-in",
         {no_answer()},
         true,
         2,
         {commands_line("WARN", "auth_refresh_retry reason=network, delay_ms=250"),
          commands_line("WARN", "auth_refresh_failed reason=network outcome=kept_signed_in")}},
        {"a 200 cut off mid-body twice keeps the sign-in",
         {cut_off_reply()},
         true,
         2,
         {commands_line("WARN", "auth_refresh_retry reason=network, delay_ms=250"),
          commands_line("WARN", "auth_refresh_failed reason=network outcome=kept_signed_in")}},
        {"a redirect is not retried and keeps the sign-in",
         {Answer::with_status(302)},
         true,
         1,
         {commands_line("WARN", "auth_refresh_failed reason=http_4xx outcome=kept_signed_in")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own server and app, so request counts, pauses, events and stored
        // tokens start fresh.
        testing::FakeServer site;
        testing::FakeApp fresh;
        fresh.endpoints.sign_in_base = site.url();
        const auto handle = fresh.handle();
        ASSERT_TRUE(save_tokens(handle, TokenResponse{"old-access", 3600, "old-refresh", "bearer"}).has_value());
        fresh.clock.advance(2h);
        site.on("POST", std::string(kTokenPath), row.answers);
        // The fixture's log capture is shared across rows, so clearing it drops lines left by
        // save_tokens and by earlier rows.
        log.clear();

        EXPECT_EQ(testing::run_to_end(get_auth_status(handle)), Result<bool>(row.signed_in));

        EXPECT_EQ(site.requests().size(), row.requests);
        // There is one pause per retry: a row with two requests expects exactly one sleep, and a
        // row with one request expects none.
        EXPECT_EQ(fresh.sleeper.pauses().size(), row.requests - 1);
        EXPECT_EQ(lines_of(kCommandsLogTarget), row.lines);
        const auto refresh_token = read_stored_token(handle, kRefreshTokenKey);
        ASSERT_TRUE(refresh_token.has_value());
        // After a refusal, read_stored_token still succeeds but finds no token, and the access
        // token is cleared too.
        if (row.signed_in) {
            EXPECT_TRUE(refresh_token->has_value());
            EXPECT_TRUE(fresh.events.emitted().empty());
        } else {
            EXPECT_FALSE(refresh_token->has_value());
            EXPECT_FALSE(read_stored_token(handle, kAccessTokenKey)->has_value());
            EXPECT_EQ(fresh.events.emitted(), std::vector<EmittedEvent>{kSessionExpired});
        }
    }
}

TEST_F(AuthStatusTest, TheRetryPausesForAQuarterSecond)
{
    sign_in();
    let_access_token_expire();
    script_token_endpoint({Answer::with_status(503), reply("new-access", "new-refresh")});

    EXPECT_EQ(testing::run_to_end(get_auth_status(app)), Result<bool>(true));

    // The pause goes through the fake sleeper, so the test checks the 250 ms without actually
    // waiting.
    EXPECT_EQ(fake.sleeper.pauses(), std::vector<std::chrono::nanoseconds>{250ms});
    EXPECT_EQ(stored(kAccessTokenKey), "new-access");
    EXPECT_EQ(stored(kRefreshTokenKey), "new-refresh");
}

TEST_F(AuthStatusTest, AStoreThatCannotSaveTheRenewalKeepsTheSignIn)
{
    // The data folder is replaced by a plain file after the tokens were read in.
    testing::TempDir folder;
    // The app's store lives under this folder. After the tokens are saved, the folder is swapped
    // for a plain file, so the renewed pair cannot be written.
    const auto data_dir = folder.path() / "data";
    testing::FakeApp broken({.data_dir = data_dir});
    broken.endpoints.sign_in_base = server.url();
    const auto handle = broken.handle();
    ASSERT_TRUE(save_tokens(handle, TokenResponse{"old-access", 3600, "old-refresh", "bearer"}).has_value());
    broken.clock.advance(2h);
    std::filesystem::remove_all(data_dir);
    folder.write("data", "not a folder");
    script_token_endpoint({reply("new-access", "new-refresh")});

    // The renewal itself succeeded, so the user stays signed in even though the new pair could not
    // be stored; no event is sent, and one store warning is logged.
    EXPECT_EQ(testing::run_to_end(get_auth_status(handle)), Result<bool>(true));

    EXPECT_EQ(token_requests().size(), 1U);
    EXPECT_TRUE(broken.events.emitted().empty());
    EXPECT_EQ(
        lines_of(kCommandsLogTarget),
        std::vector<std::string>{commands_line("WARN", "auth_refresh_failed reason=store outcome=kept_signed_in")});
}

// Signed in with `refresh_token` on an app of its own, the access token run out.
struct ExpiredSignIn
{
    // Saves an hour-long pair on a fresh app and then moves its clock two hours on, so the first
    // status check has to renew.
    ExpiredSignIn(std::string_view access_token, std::string_view refresh_token)
    {
        fake.endpoints.sign_in_base = site.url();
        EXPECT_TRUE(
            save_tokens(handle, TokenResponse{std::string(access_token), 3600, std::string(refresh_token), "bearer"})
                .has_value());
        fake.clock.advance(2h);
    }

    // The sign-in site answers the renewal once, after `meanwhile` ran.
    void answer_renewal(Answer answer, std::function<void()> meanwhile)
    {
        // The hook runs when the request reaches the site, before the answer is sent, so a test
        // can change the store while the renewal is in flight.
        answer.on_request = std::move(meanwhile);
        site.on("POST", std::string(kTokenPath), {std::move(answer)});
    }

    std::optional<std::string> stored(std::string_view key) const
    {
        // A failed read and a missing token both come back as nullopt here.
        return read_stored_token(handle, key).value_or(std::nullopt);
    }

    testing::FakeServer site;
    testing::FakeApp fake;
    // This member is declared after fake, so fake is already constructed when handle() is called
    // on it.
    const app::AppHandle handle = fake.handle();
};

// A renewal answered after a sign-out, or a sign-out and a sign-in as another account, acts on nothing stored since.
TEST_F(AuthStatusTest, ARenewalThatEndsAfterASignOutLeavesWhatWasStoredSince)
{
    struct Row
    {
        std::string_view name;
        Answer answer;
        bool signs_in_again;
    };

    // The first row is renewed and the other two are refused. In the rows with signs_in_again, the
    // hook stores account B's tokens after logging out.
    for (const auto& row : {Row{"renewed, then another sign-in", reply("a-new-access", "a-new-refresh"), true},
                            Row{"refused, then another sign-in", Answer::with_status(400), true},
                            Row{"refused, signed out", Answer::with_status(400), false}}) {
        SCOPED_TRACE(row.name);
        ExpiredSignIn account_a("a-access", "a-refresh");
        const auto& handle = account_a.handle;
        // Runs while the renewal is at the site. It logs out and, for two rows, signs in as B, so
        // the renewal's answer arrives for a sign-in that no longer exists.
        account_a.answer_renewal(row.answer, [&] {
            ASSERT_TRUE(logout(handle).has_value());
            if (row.signs_in_again) {
                ASSERT_TRUE(save_tokens(handle, TokenResponse{"b-access", 3600, "b-refresh", "bearer"}).has_value());
            }
        });

        // The status follows what is stored now: it is true only when B has signed in.
        EXPECT_EQ(testing::run_to_end(get_auth_status(handle)), Result<bool>(row.signs_in_again));

        const auto b_or_none = [&](const char* token) {
            return row.signs_in_again ? std::optional<std::string>(token) : std::nullopt;
        };
        // A's renewed tokens must not replace B's, and A's refusal must not clear B's; after a
        // plain logout nothing is stored at all.
        EXPECT_EQ(account_a.stored(kAccessTokenKey), b_or_none("b-access"));
        EXPECT_EQ(account_a.stored(kRefreshTokenKey), b_or_none("b-refresh"));
        // No session-expired event is sent even for a refusal, because the sign-in it would end is
        // already gone.
        EXPECT_TRUE(account_a.fake.events.emitted().empty());
    }
}

// A passing failure of the credential store while the renewal checks which sign-in is stored: nothing is stored or
// cleared, and the user is not signed out.
TEST_F(AuthStatusTest, ARenewalThatCannotReadTheStoredSignInKeepsIt)
{
    for (const auto& answer : {reply("new-access", "new-refresh"), Answer::with_status(400)}) {
        // Tracing the status code tells the renewed row and the refused row apart.
        SCOPED_TRACE(answer.status);
        ExpiredSignIn signed_in("old-access", "old-refresh");
        // Makes the next read of the credential store fail once, at the moment the renewal checks
        // which sign-in is stored.
        signed_in.answer_renewal(answer, [&signed_in] { signed_in.fake.credentials.refusing_next_gets = 1; });
        log.clear();

        // Both the renewal and the refusal are dropped, and the user stays signed in with the old
        // tokens; a single store warning is logged.
        EXPECT_EQ(testing::run_to_end(get_auth_status(signed_in.handle)), Result<bool>(true));

        EXPECT_EQ(signed_in.stored(kAccessTokenKey), "old-access");
        EXPECT_EQ(signed_in.stored(kRefreshTokenKey), "old-refresh");
        EXPECT_TRUE(signed_in.fake.events.emitted().empty());
        EXPECT_EQ(
            lines_of(kCommandsLogTarget),
            std::vector<std::string>{commands_line("WARN", "auth_refresh_failed reason=store outcome=kept_signed_in")});
    }
}

class LogoutTest : public SignInFixture
{};

TEST_F(LogoutTest, TakesBothWindowsOffTopLeavesTheSettingsAndClearsTheTokens)
{
    // The second argument puts each window on top, matching the saved setting below.
    fake.windows.add_window("main", true);
    fake.windows.add_window("settings", true);
    ASSERT_TRUE(settings::save_settings(app, settings::Settings{.always_on_top = true}).has_value());
    sign_in();

    // Logout takes both windows off top, while the saved always_on_top preference stays true.
    EXPECT_TRUE(logout(app).has_value());

    EXPECT_FALSE(fake.windows.window("main")->always_on_top);
    EXPECT_FALSE(fake.windows.window("settings")->always_on_top);
    EXPECT_EQ(settings::load_settings(app)->always_on_top, true);
    EXPECT_FALSE(stored(kRefreshTokenKey).has_value());
    EXPECT_FALSE(stored(kAccessTokenKey).has_value());
    // After logout the status is false, and no request is made.
    EXPECT_EQ(testing::run_to_end(get_auth_status(app)), Result<bool>(false));
    EXPECT_EQ(lines_of(kCommandsLogTarget), std::vector<std::string>{commands_line("INFO", "user logged out")});
    EXPECT_TRUE(fake.events.emitted().empty());
}

TEST_F(LogoutTest, SignsOutEvenWithoutAMainWindow)
{
    sign_in();
    // No windows were added here, and logout still succeeds and clears the refresh token.
    EXPECT_TRUE(logout(app).has_value());
    EXPECT_FALSE(stored(kRefreshTokenKey).has_value());
}

}  // namespace
}  // namespace quillbird::auth
