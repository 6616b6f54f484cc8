/*
 * Tests for get_valid_access_token and refresh_access_token, run against the loopback token
 * endpoint that SignInFixture sets up. A stored access token that has not expired is returned with
 * no request. An expired one is renewed through the refresh token, and the new pair replaces the
 * stored one. Failures come back as auth errors with user-facing text, and none of them clears the
 * stored refresh token or emits an event. Callers that find the token expired at the same time are
 * expected to share one renewal request.
 */
#include "auth/access_token.hpp"

#include "auth/token_client.hpp"
#include "sign_in_fixture.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace quillbird::auth {
namespace {

using namespace std::chrono_literals;
using testing::Answer;

class AccessTokenTest : public SignInFixture
{};

TEST_F(AccessTokenTest, AnUnexpiredTokenIsReturnedAsStoredWithoutARequest)
{
    // An empty stored token is returned as it is, so an empty value is not treated as a missing
    // token.
    for (const std::string token : {"stored-access", ""}) {
        SCOPED_TRACE(token);
        sign_in(token);
        EXPECT_EQ(get_valid_access_token(app), Result<std::string>(token));
    }
    EXPECT_TRUE(token_requests().empty());
}

TEST_F(AccessTokenTest, RenewsFromTheSecondOfTheStoredExpiry)
{
    // sign_in stores the access token as valid for expires_in less 30 s, so a lifetime of 31
    // leaves exactly one second.
    sign_in("old-access", "old-refresh", 31);  // stored expiry: one second from now
    script_token_endpoint({reply("new-access", "new-refresh")});

    // Within that last second the old token is still returned, and no request is made.
    EXPECT_EQ(get_valid_access_token(app), Result<std::string>("old-access"));
    EXPECT_TRUE(token_requests().empty());

    // After exactly one second the stored expiry is reached, and that instant already counts as
    // expired, so the renewal runs.
    fake.clock.advance(1s);
    EXPECT_EQ(get_valid_access_token(app), Result<std::string>("new-access"));
    EXPECT_EQ(token_requests().size(), 1U);
    EXPECT_EQ(stored(kRefreshTokenKey), "new-refresh");
}

TEST_F(AccessTokenTest, ExpiredWithoutARefreshTokenIsASessionExpiredErrorAndNothingElse)
{
    // No sign_in was done, so nothing is stored: the call fails before any request and emits no
    // event.
    const auto token = get_valid_access_token(app);

    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error(), AppError::auth_message("Session expired. Please sign in again."));
    EXPECT_TRUE(token_requests().empty());
    EXPECT_TRUE(fake.events.emitted().empty());
}

TEST_F(AccessTokenTest, AnUnreachableEndpointIsReportedEachTimeAndTheSignInStays)
{
    // These are two ways the endpoint fails to deliver: the connection is dropped, or a 200 body
    // is cut off after 10 bytes. Both are reported as "could not reach". Each case gets its own
    // server and app, so the request count starts at zero.
    for (const auto& [name, answer] : {std::pair{"no answer", no_answer()}, std::pair{"cut off", cut_off_reply()}}) {
        SCOPED_TRACE(name);
        testing::FakeServer site;
        testing::FakeApp fresh;
        fresh.endpoints.sign_in_base = site.url();
        const auto handle = fresh.handle();
        ASSERT_TRUE(save_tokens(handle, TokenResponse{"old-access", 3600, "old-refresh", "bearer"}).has_value());
        // Two hours is longer than the 3600 s lifetime, so the access token has expired.
        fresh.clock.advance(std::chrono::hours(2));
        site.on("POST", std::string(kTokenPath), {answer});

        // Two calls make two requests, so a failed renewal is not remembered: each call tries
        // again.
        for (int call = 0; call < 2; ++call) {
            const auto token = get_valid_access_token(handle);
            ASSERT_FALSE(token.has_value());
            EXPECT_EQ(token.error(), AppError::auth_message("Could not reach Quillbird. Please try again."));
        }

        EXPECT_EQ(site.requests().size(), 2U);
        EXPECT_EQ(read_stored_token(handle, kRefreshTokenKey).value_or(std::nullopt), "old-refresh");
        EXPECT_TRUE(fresh.events.emitted().empty());
    }
}

TEST_F(AccessTokenTest, ARefusedRenewalIsReportedButNotSignedOut)
{
    sign_in();
    let_access_token_expire();
    // On this path a 401 is reported as an expired session, but the refresh token is kept and no
    // session-expired event is emitted.
    script_token_endpoint({Answer::with_status(401)});

    EXPECT_EQ(get_valid_access_token(app),
              Result<std::string>(std::unexpected(AppError::auth_message("Session expired. Please sign in again."))));
    EXPECT_EQ(stored(kRefreshTokenKey), "old-refresh");
    EXPECT_TRUE(fake.events.emitted().empty());
}

TEST_F(AccessTokenTest, CallersThatFindTheTokenExpiredTogetherShareOneRenewal)
{
    sign_in();
    let_access_token_expire();
    constexpr int kCallers = 4;
    // The latch holds the other callers back until the first renewal reaches the endpoint. The 300
    // ms delay then keeps that renewal in flight while they arrive.
    std::latch leader_in_flight(1);
    Answer slow = reply("new-access", "new-refresh");
    // The others start once the first renewal has reached the endpoint, and have time to queue behind it.
    slow.on_request = [&leader_in_flight] {
        leader_in_flight.count_down();
    };
    slow.delay = 300ms;
    script_token_endpoint({slow});

    // Each slot starts as a failure, so a caller that never wrote its result would fail the check
    // below.
    std::vector<Result<std::string>> tokens(kCallers, fail(AppError::state_message("not run")));
    std::vector<std::thread> callers;
    callers.emplace_back([&] { tokens[0] = get_valid_access_token(app); });
    leader_in_flight.wait();
    for (int caller = 1; caller < kCallers; ++caller) {
        callers.emplace_back([&, caller] { tokens[caller] = get_valid_access_token(app); });
    }
    for (auto& caller : callers) {
        caller.join();
    }

    // One request for four callers shows that the later callers waited for the first renewal and
    // took its result.
    EXPECT_EQ(token_requests().size(), 1U);
    for (const auto& token : tokens) {
        EXPECT_EQ(token, Result<std::string>("new-access"));
    }
}

TEST_F(AccessTokenTest, RefreshAccessTokenRenewsEvenAValidToken)
{
    sign_in();
    script_token_endpoint({reply("new-access", "new-refresh")});

    // The stored token is still valid, yet a request goes out, so this call renews whether or not
    // the token has expired.
    EXPECT_TRUE(refresh_access_token(app).has_value());
    EXPECT_EQ(token_requests().size(), 1U);
    EXPECT_EQ(stored(kAccessTokenKey), "new-access");
}

TEST_F(AccessTokenTest, RefreshAccessTokenReportsWithoutSigningOut)
{
    sign_in();
    // A 503 leads to a single request here, with no retry, and the error text says the service is
    // unavailable.
    script_token_endpoint({Answer::with_status(503)});

    EXPECT_EQ(refresh_access_token(app),
              Result<void>(
                  std::unexpected(AppError::auth_message("Quillbird is temporarily unavailable. Please try again."))));
    EXPECT_EQ(token_requests().size(), 1U);
    EXPECT_EQ(stored(kRefreshTokenKey), "old-refresh");
    EXPECT_TRUE(fake.events.emitted().empty());
}

}  // namespace
}  // namespace quillbird::auth
