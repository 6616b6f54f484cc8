/*
 * Tests the token client: how each TokenClientError kind maps to a reason word and to the AppError
 * the user sees, how a token request is built, and how exchange_code and refresh_tokens behave
 * against a scripted token endpoint. The fixture-based tests script the endpoint's answers, call
 * the function, then inspect the recorded requests, the stored tokens and the captured log lines.
 * Failures are checked by kind and HTTP status. The passing paths also check that no code,
 * verifier or token text reaches the log.
 */
#include "auth/token_client.hpp"

#include "api/http_client.hpp"
#include "sign_in_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillbird::auth {
namespace {

using namespace std::chrono_literals;
using testing::Answer;

TEST(TokenClientError, ReasonWords)
{
    struct Row
    {
        TokenClientError error;
        std::string reason;
    };

    // Only 500 through 599 give "http_5xx". Every other HTTP status, 302 and 600 included, falls
    // into "http_4xx", so the second word is not a strict status-class check.
    const std::vector<Row> rows = {
        {TokenClientError::network(api::HttpError{"refused"}), "network"},
        {TokenClientError::http(500), "http_5xx"},
        {TokenClientError::http(599), "http_5xx"},
        {TokenClientError::http(429), "http_4xx"},
        {TokenClientError::http(400), "http_4xx"},
        {TokenClientError::http(499), "http_4xx"},
        {TokenClientError::http(302), "http_4xx"},
        {TokenClientError::http(600), "http_4xx"},
        {TokenClientError::missing_refresh_token(), "missing"},
        {TokenClientError::parse(), "parse"},
        {TokenClientError::store(), "store"},
    };
    for (const auto& row : rows) {
        // The status is in the trace to tell rows apart; the non-HTTP kinds report 0 here, as the
        // exchange test below also expects.
        SCOPED_TRACE(row.reason + " " + std::to_string(row.error.status()));
        EXPECT_EQ(row.error.reason(), row.reason);
    }
}

TEST(RefreshErrorToAppError, GivesTheUserTextOfEachFailure)
{
    struct Row
    {
        TokenClientError error;
        std::string message;
    };

    // Every 5xx reads as a temporary outage. Any other HTTP failure, 429 included, and a missing
    // refresh token both ask the user to sign in again.
    const std::vector<Row> rows = {
        {TokenClientError::network(api::HttpError{"Connection refused"}),
         "Could not reach Quillbird. Please try again."},
        {TokenClientError::http(503), "Quillbird is temporarily unavailable. Please try again."},
        {TokenClientError::http(500), "Quillbird is temporarily unavailable. Please try again."},
        {TokenClientError::http(400), "Session expired. Please sign in again."},
        {TokenClientError::http(401), "Session expired. Please sign in again."},
        {TokenClientError::http(429), "Session expired. Please sign in again."},
        {TokenClientError::missing_refresh_token(), "Session expired. Please sign in again."},
        {TokenClientError::parse(), "Sign in failed. Please try again."},
        {TokenClientError::store(), "Could not access your saved session. Please sign in again."},
    };
    // The capture spans all rows, so the final check proves that the mapping itself logs nothing.
    testing::LogCapture log;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const AppError error = refresh_error_to_app_error(row.error);
        EXPECT_EQ(error.kind(), ErrorKind::Auth);
        EXPECT_EQ(error.message(), row.message);
        EXPECT_FALSE(error.diagnostic().has_value());
        EXPECT_FALSE(error.retryable_status().has_value());
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(TokenRequest, IsAFormPostToTheTokenEndpointBoundedBy30Seconds)
{
    // The base has no trailing slash; token_request appends "/desktop/token" and form-encodes the
    // given pairs as the body.
    const auto request = token_request("https://sign-in.example", {{"grant_type", "refresh_token"}});
    EXPECT_EQ(request.method, api::Method::Post);
    EXPECT_EQ(request.url, "https://sign-in.example/desktop/token");
    ASSERT_TRUE(request.timeouts.total.has_value());
    EXPECT_EQ(*request.timeouts.total, 30s);
    EXPECT_TRUE(request.headers.empty());
    const auto* body = std::get_if<api::BytesBody>(&request.body);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(body->bytes, "grant_type=refresh_token");
}

class ExchangeCodeTest : public SignInFixture
{
protected:
    // Wraps exchange_code with the fixture's API client, the sign-in base URL and a fixed redirect
    // and verifier, so each test varies only the code and the timeout.
    TokenResult<TokenResponse> exchange(std::string_view code = "the-code",
                                        std::chrono::milliseconds timeout = kTokenRequestTimeout)
    {
        return exchange_code(*fake.state.api_client(),
                             fake.endpoints.sign_in_base,
                             code,
                             "quillbird://callback",
                             "the-verifier",
                             timeout);
    }
};

TEST_F(ExchangeCodeTest, SendsTheCodeVerifierAndRedirectAsAFormAndSavesNothing)
{
    script_token_endpoint({reply("new-access", "new-refresh")});

    // The code holds a slash, a space and a plus so the body shows the form encoding: "/" becomes
    // %2F, the space "+", and "+" becomes %2B.
    const auto tokens = exchange("c/ode 1+");

    ASSERT_TRUE(tokens.has_value());
    EXPECT_EQ(tokens->access_token, "new-access");
    EXPECT_EQ(tokens->refresh_token, "new-refresh");
    const auto requests = token_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, kTokenPath);
    EXPECT_EQ(requests[0].body,
              "grant_type=authorization_code&code=c%2Fode+1%2B"
              "&redirect_uri=quillbird%3A%2F%2Fcallback&code_verifier=the-verifier");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The grant travels wholly in the body; token requests carry no Authorization header.
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    // exchange_code only returns the tokens and writes nothing to the store.
    EXPECT_FALSE(stored(kAccessTokenKey).has_value());
    EXPECT_EQ(lines_of(kTokenClientLogTarget),
              std::vector<std::string>{
                  "[INFO][quillbird_desktop_lib::auth::token_client] exchanging authorization code for tokens"});
    // Neither the raw nor the encoded code, the verifier, nor either returned token may show in
    // any log line.
    EXPECT_TRUE(logs_none_of({"c/ode", "c%2Fode", "the-verifier", "new-access", "new-refresh"}));
}

TEST_F(ExchangeCodeTest, FailuresKeepTheirKind)
{
    struct Row
    {
        std::string name;
        Answer answer;
        TokenClientError::Kind kind;
        // Defaults to 0, the status the non-HTTP kinds report.
        HttpStatus status = 0;
    };

    const std::vector<Row> rows = {
        {"400", Answer::with_status(400, R"({"error":"invalid_grant"})"), TokenClientError::Kind::Http, 400},
        {"500", Answer::with_status(500), TokenClientError::Kind::Http, 500},
        {"no answer", no_answer(), TokenClientError::Kind::Network},
        {"token type mac", Answer::with_status(200, token_reply("a", "r", 60, "mac")), TokenClientError::Kind::Parse},
    };
    // A 200 whose token_type is not bearer is a Parse failure rather than an HTTP one, so its
    // status stays 0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        script_token_endpoint({row.answer});
        const auto tokens = exchange();
        ASSERT_FALSE(tokens.has_value());
        EXPECT_EQ(tokens.error().kind(), row.kind);
        EXPECT_EQ(tokens.error().status(), row.status);
    }
}

TEST_F(ExchangeCodeTest, AnEndpointThatNeverAnswersEndsAsNoAnswerAtTheTimeOut)
{
    Answer stalled = reply("a", "r");
    // The 10 second delay outlasts the 100 ms timeout passed below, so the request is abandoned
    // rather than answered.
    stalled.delay = 10s;
    script_token_endpoint({stalled});

    const auto tokens = exchange("the-code", 100ms);

    ASSERT_FALSE(tokens.has_value());
    EXPECT_EQ(tokens.error().kind(), TokenClientError::Kind::Network);
    // A timeout counts as a Network failure and keeps a non-empty cause text.
    EXPECT_FALSE(tokens.error().cause().empty());
}

class RefreshTokensTest : public SignInFixture
{};

TEST_F(RefreshTokensTest, SendsTheStoredRefreshTokenAndStoresTheReply)
{
    // The stored refresh token holds a slash and a space, so the body shows it form-encoded just
    // like the code above.
    sign_in("old-access", "old/refresh token");
    script_token_endpoint({Answer::with_status(200, token_reply("new-access", "new-refresh", 600))});

    ASSERT_TRUE(refresh_tokens(app).has_value());

    const auto requests = token_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].body, "grant_type=refresh_token&refresh_token=old%2Frefresh+token");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_EQ(stored(kAccessTokenKey), "new-access");
    EXPECT_EQ(stored(kRefreshTokenKey), "new-refresh");
    EXPECT_EQ(has_unexpired_access_token(app), Result<bool>(true));
    // The reply's 600 seconds are stored 30 seconds early, as kNow + 570. After 570 s the clock
    // sits on that very second, which already counts as expired.
    fake.clock.advance(570s);
    EXPECT_EQ(has_unexpired_access_token(app), Result<bool>(false));
    EXPECT_EQ(lines_of(kTokenClientLogTarget),
              std::vector<std::string>{"[INFO][quillbird_desktop_lib::auth::token_client] refreshing access token"});
    EXPECT_TRUE(logs_none_of({"old/refresh", "old%2Frefresh", "new-access", "new-refresh"}));
}

TEST_F(RefreshTokensTest, AnEmptyStoredRefreshTokenIsStillSent)
{
    // An empty string is still a present refresh token, unlike no token at all, so it goes out as
    // an empty form value.
    sign_in("old-access", "");
    script_token_endpoint({reply("new-access", "new-refresh")});

    ASSERT_TRUE(refresh_tokens(app).has_value());
    ASSERT_EQ(token_requests().size(), 1U);
    EXPECT_EQ(token_requests()[0].body, "grant_type=refresh_token&refresh_token=");
}

TEST_F(RefreshTokensTest, WithoutARefreshTokenNothingIsSent)
{
    // Without sign_in the store holds no refresh token, and refresh_tokens fails before any
    // request is sent.
    const auto renewed = refresh_tokens(app);

    ASSERT_FALSE(renewed.has_value());
    EXPECT_EQ(renewed.error().kind(), TokenClientError::Kind::MissingRefreshToken);
    EXPECT_TRUE(token_requests().empty());
}

TEST_F(RefreshTokensTest, AFailedRenewalLeavesTheStoredTokens)
{
    sign_in();
    // A 400, a 503, no answer, and a 200 that lacks three of the four fields must each leave both
    // stored tokens untouched.
    for (const Answer& answer : {Answer::with_status(400),
                                 Answer::with_status(503),
                                 no_answer(),
                                 Answer::with_status(200, R"({"access_token":"half"})")}) {
        script_token_endpoint({answer});
        EXPECT_FALSE(refresh_tokens(app).has_value());
        EXPECT_EQ(stored(kAccessTokenKey), "old-access");
        EXPECT_EQ(stored(kRefreshTokenKey), "old-refresh");
    }
}

// The connection lost, or the time-out reached, after a 200 announced its reply: the refresh token was not refused.
TEST_F(RefreshTokensTest, AReplyCutOffMidBodyIsANetworkFailureAndKeepsTheTokens)
{
    struct Row
    {
        std::string name;
        Answer answer;
    };

    const std::vector<Row> rows = {
        {"connection closed", cut_off_reply()},
        {"stalled past the time-out", cut_off_reply(10s)},
    };
    sign_in();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        script_token_endpoint({row.answer});

        // 300 ms is shorter than the second row's 10 s stall, so that row ends at the timeout.
        const auto renewed = refresh_tokens(app, 300ms);

        ASSERT_FALSE(renewed.has_value());
        EXPECT_EQ(renewed.error().kind(), TokenClientError::Kind::Network);
        EXPECT_FALSE(renewed.error().cause().empty());
        // A body lost after the 200 status gives the same user text as a server that was never
        // reached.
        EXPECT_EQ(refresh_error_to_app_error(renewed.error()).message(),
                  "Could not reach Quillbird. Please try again.");
        EXPECT_EQ(stored(kAccessTokenKey), "old-access");
        EXPECT_EQ(stored(kRefreshTokenKey), "old-refresh");
    }
}

TEST(RefreshTokensStore, AReplyThatCannotBeSavedIsAStoreFailure)
{
    // Builds its own server and app instead of the fixture, so the data folder sits at a temporary
    // path that the test can replace.
    testing::TempDir folder;
    const auto data_dir = folder.path() / "data";
    testing::FakeServer server;
    testing::FakeApp fake({.data_dir = data_dir});
    fake.endpoints.sign_in_base = server.url();
    const auto app = fake.handle();
    // Tokens are saved first so that refresh_tokens has a refresh token to send.
    ASSERT_TRUE(save_tokens(app, TokenResponse{"old-access", 3600, "old-refresh", "bearer"}).has_value());
    // The data folder becomes a plain file: the open store still reads, but nothing can be written any more.
    std::filesystem::remove_all(data_dir);
    folder.write("data", "not a folder");
    // The endpoint answers with a good reply, so the only step left to fail is saving it.
    server.on("POST", std::string(kTokenPath), {reply("new-access", "new-refresh")});

    const auto renewed = refresh_tokens(app);

    ASSERT_FALSE(renewed.has_value());
    // The failed save is reported as the Store kind, not as Parse or Network.
    EXPECT_EQ(renewed.error().kind(), TokenClientError::Kind::Store);
    EXPECT_EQ(refresh_error_to_app_error(renewed.error()).message(),
              "Could not access your saved session. Please sign in again.");
}

}  // namespace
}  // namespace quillbird::auth
