/*
 * Tests the token client's three steps: decoding a token reply body, checking its token type and
 * scopes, and exchanging an authorization code at the token endpoint over HTTP. The decode and
 * check tests are table-driven calls on plain values. The exchange tests point config::Endpoints
 * at a local FakeServer or a raw server and check both the result and the request that arrived.
 * Failure messages are compared word for word because they are what the user is shown.
 */
#include "integrations/google/token_client.hpp"

#include "config/build_config.hpp"
#include "google_fixture.hpp"
#include "support/fake_server.hpp"
#include "support/raw_server.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbird::integrations::google {
namespace {

using namespace std::chrono_literals;

// The exact user-facing messages check_google_token_response gives for a wrong token type and for
// missing scopes.
constexpr auto kTokenType = "Google returned an unexpected token type. Please try again.";
constexpr auto kPermissions = "You did not grant access to all required permissions for Google Drive. Please "
                              "reconnect and keep all permission checkboxes enabled.";

TEST(DecodeGoogleTokenResponse, TakesOnlyWholeWellTypedReplies)
{
    struct Row
    {
        const char* name;
        const char* body;
        bool decodes;
    };

    // expires_in must be a non-negative whole number that fits in 64 bits. 18446744073709551615,
    // the largest unsigned 64-bit value, decodes; one more does not. A missing required key, a
    // repeated key or text after the object also rejects the reply, while unknown keys and null
    // optional keys are accepted.
    const std::vector<Row> rows{
        {"all keys",
         R"({"access_token":"a","expires_in":3599,"refresh_token":"r","token_type":"Bearer","scope":"s"})",
         true},
        {"optional keys null",
         R"({"access_token":"a","expires_in":0,"refresh_token":null,"token_type":"Bearer"})",
         true},
        {"unknown key", R"({"access_token":"a","expires_in":1,"token_type":"Bearer","id_token":"x"})", true},
        {"largest lifetime", R"({"access_token":"a","expires_in":18446744073709551615,"token_type":"b"})", true},
        {"negative lifetime", R"({"access_token":"a","expires_in":-1,"token_type":"Bearer"})", false},
        {"fractional lifetime", R"({"access_token":"a","expires_in":3599.5,"token_type":"Bearer"})", false},
        {"lifetime past 64 bits", R"({"access_token":"a","expires_in":18446744073709551616,"token_type":"b"})", false},
        {"lifetime as text", R"({"access_token":"a","expires_in":"3600","token_type":"Bearer"})", false},
        {"no access token", R"({"expires_in":3600,"token_type":"Bearer"})", false},
        {"no token type", R"({"access_token":"a","expires_in":3600})", false},
        {"repeated key", R"({"access_token":"a","access_token":"b","expires_in":1,"token_type":"Bearer"})", false},
        {"trailing text", R"({"access_token":"a","expires_in":1,"token_type":"Bearer"} x)", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode_google_token_response(row.body).has_value(), row.decodes);
    }
}

TEST(CheckGoogleTokenResponse, WantsABearerTokenWithEveryRequiredScope)
{
    struct Row
    {
        const char* name;
        std::string token_type;
        std::optional<std::string> scope;
        std::optional<const char*> error;
    };

    // Rows vary kAllScopes in order, separators and case to show how scopes are matched.
    const std::string all(kAllScopes);
    // The token type is matched ignoring case but otherwise exactly, so a trailing space fails.
    // Scopes are split on any whitespace and may come in any order with extras, but are compared
    // case-sensitively, so "OPENID" does not count as openid.
    const std::vector<Row> rows{
        {"as asked", "Bearer", all, std::nullopt},
        {"bearer in mixed case", "BeArEr", all, std::nullopt},
        {"other order and more scopes",
         "bearer",
         "https://www.googleapis.com/auth/userinfo.email  openid\thttps://www.googleapis.com/auth/drive.file profile",
         std::nullopt},
        {"another token type", "mac", all, kTokenType},
        {"bearer with a space", "bearer ", all, kTokenType},
        {"no scope", "Bearer", std::nullopt, kPermissions},
        {"drive unticked", "Bearer", "openid https://www.googleapis.com/auth/userinfo.email", kPermissions},
        {"scope in another case",
         "Bearer",
         "OPENID https://www.googleapis.com/auth/drive.file "
         "https://www.googleapis.com/auth/userinfo.email",
         kPermissions},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only token_type and scope vary, so the fixed fields cannot decide a row's outcome.
        const GoogleTokenResponse reply{.access_token = "a",
                                        .expires_in = 3600,
                                        .refresh_token = std::nullopt,
                                        .token_type = row.token_type,
                                        .scope = row.scope};
        const auto checked = check_google_token_response(reply, kGoogleDrive);
        if (row.error) {
            EXPECT_EQ(checked, Result<void>(std::unexpected(AppError::integration_message(*row.error))));
        } else {
            EXPECT_TRUE(checked.has_value());
        }
    }
}

class ExchangeGoogleCode : public ::testing::Test
{
protected:
    // Every test in this fixture sends its exchange to the fake server's /token path.
    ExchangeGoogleCode() { endpoints.google_token = server.url("/token"); }

    Result<GoogleTokenResponse> exchange() const
    {
        // The slash in the code and the reserved characters in the redirect URI exercise form
        // encoding; the five-second timeout bounds the request.
        return exchange_google_code(client, endpoints, "4/code", "verifier", "http://127.0.0.1:4321", 5s);
    }

    testing::FakeServer server;
    config::Endpoints endpoints = config::built_in_endpoints();
    api::HttpClient client;
};

TEST_F(ExchangeGoogleCode, PostsTheSixPairsInOrder)
{
    // The scripted reply carries no refresh token, which must decode as nullopt.
    server.on("POST",
              "/token",
              {testing::Answer::with_status(
                  200, R"({"access_token":"at","expires_in":3599,"token_type":"Bearer","scope":"openid"})")});

    const auto reply = exchange();

    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->access_token, "at");
    EXPECT_EQ(reply->expires_in, 3599U);
    EXPECT_EQ(reply->refresh_token, std::nullopt);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The six pairs are form-encoded in a fixed order: code, client_id, client_secret,
    // code_verifier, grant_type, redirect_uri. '/' is sent as %2F and ':' as %3A.
    EXPECT_EQ(requests[0].body,
              "code=4%2Fcode&client_id=" + std::string(config::kGoogleClientId)
                  + "&client_secret=" + std::string(config::kGoogleClientSecret)
                  + "&code_verifier=verifier&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A4321");
}

TEST_F(ExchangeGoogleCode, FailuresSayWhetherGoogleWasReached)
{
    // Every answer that reached the server maps to this single message, whether it was a refusal,
    // a server error, a wrong body or a truncated reply.
    const auto connection_failed = Result<GoogleTokenResponse>(
        std::unexpected(AppError::integration_message("Connection failed. Please try again.")));
    testing::Answer cut_off =
        testing::Answer::with_status(200, R"({"access_token":"at","expires_in":3599,"token_type":"Bearer"})");
    // Stops the 200 reply part-way, so the reply arrives incomplete even though a server answered.
    cut_off.cut_after = 10;
    testing::Answer dropped;
    // The server closes without answering; this is the only row where Google counts as unreached.
    dropped.drop = true;

    struct Row
    {
        const char* name;
        testing::Answer answer;
        bool reached;
    };

    // Each pass re-scripts /token with exactly one answer.
    for (const auto& row : {Row{"refused", testing::Answer::with_status(400, R"({"error":"invalid_grant"})"), true},
                            Row{"server error", testing::Answer::with_status(503), true},
                            Row{"not a token reply", testing::Answer::with_status(200, R"({"error":"x"})"), true},
                            Row{"cut off", cut_off, true},
                            Row{"no answer", dropped, false}}) {
        SCOPED_TRACE(row.name);
        server.on("POST", "/token", {row.answer});
        const auto reply = exchange();
        ASSERT_FALSE(reply.has_value());
        if (row.reached) {
            EXPECT_EQ(reply, connection_failed);
        } else {
            // Only the unreached case gets the internet-connection message, and it keeps a
            // diagnostic.
            EXPECT_EQ(reply.error().message(), "Could not connect to Google. Please check your internet connection.");
            EXPECT_EQ(reply.error().kind(), ErrorKind::Integration);
            EXPECT_TRUE(reply.error().diagnostic().has_value());
        }
    }
}

// Google spends a code at its first use: a second send of the exchange would be refused and hide the lost answer.
TEST(ExchangeGoogleCodeOnceUsedConnection, ALostAnswerIsAConnectionProblemAndTheCodeIsSentOnce)
{
    // The canned 400 answers the warm-up request; the kept connection is then broken, so the
    // exchange's POST goes out on a used connection and its answer is lost.
    testing::BreaksAfterFirstAnswer google(
        "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 25\r\n\r\n"
        R"({"error":"invalid_grant"})");
    config::Endpoints endpoints = config::built_in_endpoints();
    endpoints.google_token = google.url("/token");
    const api::HttpClient client;
    api::HttpRequest earlier;
    earlier.url = google.url("/warm-up");
    // The warm-up gives the client a used connection for the exchange to reuse.
    ASSERT_TRUE(client.send(std::move(earlier)).has_value());

    const auto reply = exchange_google_code(client, endpoints, "4/code", "verifier", "http://127.0.0.1:4321", 5s);

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message(), "Could not connect to Google. Please check your internet connection.");
    // A single POST shows the client did not resend the exchange after losing its answer.
    EXPECT_EQ(google.count("POST"), 1U);
}

}  // namespace
}  // namespace quillbird::integrations::google
