/*
 * Tests get_valid_google_token, which answers the stored access token until it expires and
 * otherwise renews it once with the stored refresh token at the token endpoint. The fixture's
 * `token` runs it to completion on the fixture's app. Tests that need a store of their own build a
 * separate FakeApp and FakeServer, per table row or through ExpiredAccountA, and use an answer's
 * on_request hook to run a connect, a store failure or a second caller while the renewal is in
 * flight. Checks cover the request form, the error's message, kind and diagnostic, what stays
 * stored, and the disconnect events emitted.
 */
#include "config/build_config.hpp"
#include "google_fixture.hpp"
#include "integrations/google/status.hpp"
#include "support/run_to_end.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <variant>

namespace quillbird::integrations::google {
namespace {

using namespace std::chrono_literals;
using testing::Answer;

// The message for a renewal that got no complete answer: dropped, timed out or cut off mid-body.
constexpr std::string_view kCheckInternet = "Could not refresh Google Drive connection. Please check your internet.";

class TokenLifetimeTest : public GoogleFixture
{
protected:
    // The timeout bounds only a renewal request; a token that is still valid is answered without
    // any request.
    Result<std::string> token(std::chrono::milliseconds renewal_timeout = kGoogleRequestTimeout)
    {
        return testing::run_to_end(get_valid_google_token(app, kGoogleDrive, renewal_timeout));
    }

    std::string renewal_form(std::string_view refresh_token) const
    {
        // Builds the renewal form in its fixed order: client_id, client_secret, grant_type,
        // refresh_token. The refresh token is inserted as given, so an empty token produces an
        // empty value.
        return fmt::format("client_id={}&client_secret={}&grant_type=refresh_token&refresh_token={}",
                           config::kGoogleClientId,
                           config::kGoogleClientSecret,
                           refresh_token);
    }
};

// A named provider answer, so the two interleaving tests can run once with a granted renewal and
// once with a refused one.
struct RenewalAnswer
{
    std::string_view name;
    Answer answer;
};

// Whatever the provider answers, a late renewal acts only on the connection it started from.
std::vector<RenewalAnswer> granted_and_refused_renewals()
{
    return {{"renewed", Answer::with_status(200, google_token_reply("a-renewed-access"))},
            {"refused", Answer::with_status(400, R"({"error":"invalid_grant"})")}};
}

// Account A connected on an app of its own, its access token run out.
struct ExpiredAccountA
{
    // Stores A's tokens with a one-hour lifetime, then advances the clock one hour so the next
    // token request has to renew.
    explicit ExpiredAccountA(std::chrono::system_clock::time_point now)
    {
        fake.clock.set(now);
        // A's renewals go to this struct's own server, separate from the fixture's server.
        fake.endpoints.google_token = endpoint.url(kTokenPath);
        EXPECT_TRUE(store_google_tokens(handle, kStoreFile, "a-access", 3600, "a-refresh").has_value());
        EXPECT_TRUE(store_google_email(handle, kStoreFile, "a@example.com").has_value());
        fake.clock.advance(1h);
    }

    // The provider answers the renewal once, after `meanwhile` ran.
    void answer_renewal(Answer answer, std::function<void()> meanwhile)
    {
        // on_request runs after the server receives the renewal and before it answers, so
        // `meanwhile` happens while the renewal is in flight.
        answer.on_request = std::move(meanwhile);
        endpoint.on("POST", std::string(kTokenPath), {std::move(answer)});
    }

    testing::FakeServer endpoint;
    testing::FakeApp fake;
    // Declared after `fake`, so the handle is taken from a FakeApp that is already constructed.
    const app::AppHandle handle = fake.handle();
};

TEST_F(TokenLifetimeTest, AnswersTheStoredTokenUntilItsExpirySecondThenRenewsOnce)
{
    // With the stored expiry 3570 seconds after connect, 3569 seconds later the stored token is
    // still answered, and at 3570 the token is renewed.
    connect();
    script_token_endpoint({Answer::with_status(200, google_token_reply("new-access"))});

    fake.clock.advance(3569s);
    EXPECT_EQ(token(), Result<std::string>("old-access"));
    EXPECT_TRUE(server.requests().empty());

    fake.clock.advance(1s);
    EXPECT_EQ(token(), Result<std::string>("new-access"));
    // The second call answers the renewed token from the store without sending another request.
    EXPECT_EQ(token(), Result<std::string>("new-access"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].body, renewal_form("old-refresh"));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The client credentials travel in the form body, so no Authorization header may be sent.
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    // A reply without a refresh token keeps the stored one; the account is never touched by a renewal.
    EXPECT_EQ(stored("refresh_token"), "old-refresh");
    EXPECT_EQ(stored("email"), "ada@example.com");
    EXPECT_EQ(stored("google_user_id"), "1234567890");
    EXPECT_TRUE(disconnect_events().empty());
}

TEST_F(TokenLifetimeTest, RenewalOutcomes)
{
    // Builders for answers that fail in transit: cut off mid-body, dropped without a reply, or
    // delayed 60 seconds, well past the 300 ms timeout set by the row that uses it.
    const auto cut_off = [] {
        Answer answer = Answer::with_status(200, google_token_reply("new-access"));
        answer.cut_after = 10;
        return answer;
    };
    const auto dropped = [] {
        Answer answer;
        answer.drop = true;
        return answer;
    };
    const auto never_answering = [] {
        Answer answer = Answer::with_status(200, google_token_reply("new-access"));
        answer.delay = 60s;
        return answer;
    };
    const std::string kPermissions = "You did not grant access to all required permissions for Google Drive. Please "
                                     "reconnect and keep all permission checkboxes enabled.";

    struct Row
    {
        std::string name;
        Answer answer;
        std::string message;  // empty: the renewed token is answered
        // revoked: the renewal cleared the stored connection and emitted one disconnect event.
        // diagnostic: the error carries a diagnostic.
        bool revoked = false;
        bool diagnostic = false;
        std::chrono::milliseconds timeout = kGoogleRequestTimeout;
    };

    // 400 and 401 count as a revoked refresh token and clear the store. 429, 503, 403 and every
    // transport failure keep the connection and carry a diagnostic. A complete 200 that fails
    // decoding, the scope check or the type check keeps the connection and carries no diagnostic.
    const std::vector<Row> rows = {
        {"200 in any letter case of bearer", Answer::with_status(200, google_token_reply("new-access")), ""},
        {"400 invalid_grant", Answer::with_status(400, R"({"error":"invalid_grant"})"), std::string(kExpired), true},
        {"401 invalid_client", Answer::with_status(401, R"({"error":"invalid_client"})"), std::string(kExpired), true},
        {"429", Answer::with_status(429), std::string(kUnavailable), false, true},
        {"503", Answer::with_status(503), std::string(kUnavailable), false, true},
        {"403 is not a refusal of the refresh token",
         Answer::with_status(403),
         "You don't have permission to access this resource.",
         false,
         true},
        {"no answer", dropped(), std::string(kCheckInternet), false, true},
        {"no answer within the time-out", never_answering(), std::string(kCheckInternet), false, true, 300ms},
        {"a reply cut off mid-body", cut_off(), std::string(kCheckInternet), false, true},
        {"a complete reply that is not a token reply",
         Answer::with_status(200, R"({"access_token":"new-access","expires_in":-1,"token_type":"Bearer"})"),
         "Could not refresh Google Drive connection. Please reconnect in Settings."},
        {"a scope missing",
         Answer::with_status(200,
                             google_token_reply("new-access", "openid https://www.googleapis.com/auth/drive.file")),
         kPermissions},
        {"no scope at all",
         Answer::with_status(200, R"({"access_token":"new-access","expires_in":3599,"token_type":"Bearer"})"),
         kPermissions},
        {"a token type other than bearer",
         Answer::with_status(200, google_token_reply("new-access", kAllScopes, "bearer2")),
         "Google returned an unexpected token type. Please try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own server and app, so stores, events and request counts start fresh.
        // The clock starts from the fixture's time and is moved an hour so the stored token has
        // expired.
        testing::FakeServer endpoint;
        testing::FakeApp other;
        other.clock.set(fake.clock.now());
        other.endpoints.google_token = endpoint.url(kTokenPath);
        app::AppHandle handle = other.handle();
        ASSERT_TRUE(store_google_tokens(handle, kStoreFile, "old-access", 3600, "old-refresh").has_value());
        ASSERT_TRUE(store_google_email(handle, kStoreFile, "ada@example.com").has_value());
        other.clock.advance(1h);
        endpoint.on("POST", std::string(kTokenPath), {row.answer});

        const auto result = testing::run_to_end(get_valid_google_token(handle, kGoogleDrive, row.timeout));

        // Exactly one request per row: no failure is retried, including passing ones such as 503
        // or a timeout.
        EXPECT_EQ(endpoint.requests().size(), 1U) << "a renewal is never retried";
        const auto read = [&](std::string_view key) {
            return read_store_string(handle, kStoreFile, key).value_or(std::nullopt);
        };
        if (row.message.empty()) {
            EXPECT_EQ(result, Result<std::string>("new-access"));
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ErrorKind::Integration);
        EXPECT_EQ(result.error().message(), row.message);
        EXPECT_EQ(result.error().diagnostic().has_value(), row.diagnostic);
        if (row.revoked) {
            EXPECT_EQ(read("refresh_token"), std::nullopt);
            EXPECT_EQ(read("email"), std::nullopt);
            EXPECT_EQ(other.events.emitted(), one_disconnect_event());
        } else {
            // A kept connection must be untouched, access token included, so a failed renewal
            // neither loses nor replaces anything.
            EXPECT_EQ(read("access_token"), "old-access");
            EXPECT_EQ(read("refresh_token"), "old-refresh");
            EXPECT_EQ(read("email"), "ada@example.com");
            EXPECT_TRUE(other.events.emitted().empty());
        }
    }
}

TEST_F(TokenLifetimeTest, ARevokedRenewalLogsTheInvalidationAndLeavesTheStatusDisconnected)
{
    connect();
    let_access_token_expire();
    script_token_endpoint({Answer::with_status(400, R"({"error":"invalid_grant"})")});

    // A refused refresh token answers kExpired, logs one invalidation line and leaves the status
    // disconnected.
    EXPECT_EQ(token().error().message(), kExpired);

    EXPECT_EQ(log.lines_of(kOAuthLogTarget),
              (std::vector<std::string>{"[INFO][quillbird_desktop_lib::integrations::google::oauth] Google Drive "
                                        "tokens invalidated (access revoked externally)"}));
    // A default GoogleServiceStatus is the disconnected answer.
    EXPECT_EQ(read_service_status(app, kGoogleDrive), Result<GoogleServiceStatus>(GoogleServiceStatus{}));
    EXPECT_TRUE(store_is_empty());
}

TEST_F(TokenLifetimeTest, WithoutARefreshTokenNothingIsSentOrCleared)
{
    // With only an e-mail stored and no refresh token, the request fails as expired before any
    // request is sent, and the e-mail stays stored.
    ASSERT_TRUE(store_google_email(app, kStoreFile, "ada@example.com").has_value());

    const auto result = token();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), AppError::integration_message(std::string(kExpired)));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(stored("email"), "ada@example.com");
    EXPECT_TRUE(disconnect_events().empty());
}

TEST_F(TokenLifetimeTest, AnEmptyRefreshTokenIsNotConnectedYetStillSentAndItsRefusalClears)
{
    // An empty refresh token already reads as disconnected, yet a renewal still sends it, and the
    // provider's refusal then clears the store.
    connect("");
    EXPECT_EQ(read_service_status(app, kGoogleDrive), Result<GoogleServiceStatus>(GoogleServiceStatus{}));
    let_access_token_expire();
    script_token_endpoint({Answer::with_status(400, R"({"error":"invalid_grant"})")});

    EXPECT_EQ(token().error().message(), kExpired);

    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].body, renewal_form(""));
    EXPECT_TRUE(store_is_empty());
}

TEST_F(TokenLifetimeTest, ACallerArrivingDuringARenewalWaitsForItInsteadOfSendingAnother)
{
    connect();
    let_access_token_expire();
    // A separate io_context lets the second caller be started, and run partway, from inside the
    // first renewal's on_request hook.
    boost::asio::io_context second_context;
    std::future<Result<std::string>> second;
    Answer renewed = Answer::with_status(200, google_token_reply("new-access"));
    // While the first renewal is at the provider, a second caller starts and runs until it waits.
    renewed.on_request = [&] {
        second =
            boost::asio::co_spawn(second_context, get_valid_google_token(app, kGoogleDrive), boost::asio::use_future);
        // poll runs only the work that is ready, so the second caller goes until it waits on the
        // renewal already in progress.
        second_context.poll();
    };
    // The 400 in second place would be used, and would show, if the second caller sent a renewal
    // of its own.
    script_token_endpoint({renewed, Answer::with_status(400)});

    EXPECT_EQ(token(), Result<std::string>("new-access"));
    // Finishes the second caller now that the first renewal has stored its token.
    second_context.run();

    EXPECT_EQ(second.get(), Result<std::string>("new-access"));
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(TokenLifetimeTest, ANetworkFailureKeepsTheConnection)
{
    connect();
    let_access_token_expire();
    // The renewal fails to connect, so no answer ever arrives.
    fake.endpoints.google_token = testing::refused_url(kTokenPath);

    const auto result = token();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), kCheckInternet);
    EXPECT_EQ(read_service_status(app, kGoogleDrive),
              Result<GoogleServiceStatus>(GoogleServiceStatus{.connected = true, .email = "ada@example.com"}));
}

TEST_F(TokenLifetimeTest, ARenewalThatEndsAfterAConnectToAnotherAccountLeavesThatAccountAsItWasStored)
{
    for (const auto& row : granted_and_refused_renewals()) {
        SCOPED_TRACE(row.name);
        // Each row starts a fresh account A at the fixture's current time.
        ExpiredAccountA account(fake.clock.now());
        const app::AppHandle& handle = account.handle;
        // While the provider works on account A's renewal, the user connects account B.
        account.answer_renewal(row.answer, [&handle] { connect_account_b(handle); });

        // B's token is unexpired, so the call answers it instead of A's renewed token or A's
        // refusal.
        EXPECT_EQ(testing::run_to_end(get_valid_google_token(handle, kGoogleDrive)), Result<std::string>("b-access"));

        const auto read = [&](std::string_view key) {
            return read_store_string(handle, kStoreFile, key).value_or(std::nullopt);
        };
        EXPECT_EQ(read("access_token"), "b-access");
        EXPECT_EQ(read("refresh_token"), "b-refresh");
        EXPECT_EQ(read("email"), "b@example.com");
        EXPECT_EQ(read("google_user_id"), "222");
        // Neither A's renewed token nor A's refusal overwrote or cleared B, and no disconnect
        // event was emitted.
        EXPECT_EQ(has_unexpired_service_token(handle, kStoreFile), Result<bool>(true));
        EXPECT_TRUE(account.fake.events.emitted().empty());
    }
}

// A passing failure of the credential store while the renewal checks which connection is stored: the renewal's
// error, whatever the provider said, and the expired token is not handed out.
TEST_F(TokenLifetimeTest, ARenewalThatCannotReadTheStoredConnectionFailsAndClearsNothing)
{
    for (const auto& row : granted_and_refused_renewals()) {
        SCOPED_TRACE(row.name);
        ExpiredAccountA account(fake.clock.now());
        const app::AppHandle& handle = account.handle;
        // The next credential-store read fails once, at the moment the renewal checks which
        // connection is stored.
        account.answer_renewal(row.answer, [&account] { account.fake.credentials.refusing_next_gets = 1; });

        const auto token = testing::run_to_end(get_valid_google_token(handle, kGoogleDrive));

        ASSERT_FALSE(token.has_value());
        EXPECT_EQ(token.error().kind(), ErrorKind::Integration);
        EXPECT_EQ(token.error().message(), "Could not access secure storage. Please restart the app.");
        // A's expired tokens still read back after that single failed read, so nothing was cleared
        // or replaced.
        EXPECT_EQ(read_store_string(handle, kStoreFile, "access_token"),
                  Result<std::optional<std::string>>("a-access"));
        EXPECT_EQ(read_store_string(handle, kStoreFile, "refresh_token"),
                  Result<std::optional<std::string>>("a-refresh"));
        EXPECT_TRUE(account.fake.events.emitted().empty());
    }
}

}  // namespace
}  // namespace quillbird::integrations::google
