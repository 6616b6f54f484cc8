/*
 * Tests decoding and reading of token endpoint replies. decode_token_response yields a
 * TokenResponse only when the body is a single JSON object with the four known fields of the right
 * types. is_bearer checks the token type. read_token_response puts the HTTP status, any body read
 * error, the decode and the type check together into either tokens or a TokenClientError of kind
 * Http, Network or Parse.
 */
#include "auth/token_response.hpp"

#include "auth/token_client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbird::auth {
namespace {

TEST(DecodeTokenResponse, AcceptsExactlyTheRepliesWithTheFourFieldsOfTheRightTypes)
{
    struct Row
    {
        std::string name;
        std::string body;
        bool decodes;
    };

    // Unknown keys are skipped, even repeated or nested, but a known key given twice is refused
    // even with equal values. expires_in must be a plain non-negative integer that fits in 64
    // bits: 18446744073709551615 is taken and one more is refused, and -0, 3600.0 and 36e2 are
    // refused though they equal whole numbers. White space around the object is allowed; anything
    // else after it is not.
    const std::vector<Row> rows = {
        {"all four fields",
         R"({"access_token":"a","expires_in":3600,"refresh_token":"r","token_type":"bearer"})",
         true},
        {"other keys are ignored",
         R"({"scope":"sessions","access_token":"a","expires_in":3600,"refresh_token":"r","token_type":"bearer",)"
         R"("id_token":{"x":[1,2]}})",
         true},
        {"white space around the value",
         " \n{\"access_token\":\"a\",\"expires_in\":0,\"refresh_token\":\"\","
         "\"token_type\":\"bearer\"}\t\n",
         true},
        {"largest unsigned 64-bit expiry",
         R"({"access_token":"a","expires_in":18446744073709551615,"refresh_token":"r","token_type":"bearer"})",
         true},
        {"an unknown key given twice",
         R"({"scope":1,"scope":2,"access_token":"a","expires_in":1,"refresh_token":"r","token_type":"bearer"})",
         true},
        {"a known key given twice",
         R"({"access_token":"a","access_token":"b","expires_in":1,"refresh_token":"r","token_type":"bearer"})",
         false},
        {"expiry given twice with the same value",
         R"({"access_token":"a","expires_in":1,"expires_in":1,"refresh_token":"r","token_type":"bearer"})",
         false},
        {"no refresh token", R"({"access_token":"a","expires_in":3600,"token_type":"bearer"})", false},
        {"no access token", R"({"expires_in":3600,"refresh_token":"r","token_type":"bearer"})", false},
        {"no expiry", R"({"access_token":"a","refresh_token":"r","token_type":"bearer"})", false},
        {"no token type", R"({"access_token":"a","expires_in":3600,"refresh_token":"r"})", false},
        {"null refresh token",
         R"({"access_token":"a","expires_in":3600,"refresh_token":null,"token_type":"bearer"})",
         false},
        {"expiry as a string",
         R"({"access_token":"a","expires_in":"3600","refresh_token":"r","token_type":"bearer"})",
         false},
        {"negative expiry", R"({"access_token":"a","expires_in":-1,"refresh_token":"r","token_type":"bearer"})", false},
        {"minus zero expiry",
         R"({"access_token":"a","expires_in":-0,"refresh_token":"r","token_type":"bearer"})",
         false},
        {"expiry with a fraction",
         R"({"access_token":"a","expires_in":3600.0,"refresh_token":"r","token_type":"bearer"})",
         false},
        {"expiry with an exponent",
         R"({"access_token":"a","expires_in":36e2,"refresh_token":"r","token_type":"bearer"})",
         false},
        {"expiry above 2^64 - 1",
         R"({"access_token":"a","expires_in":18446744073709551616,"refresh_token":"r","token_type":"bearer"})",
         false},
        {"token as a number", R"({"access_token":7,"expires_in":1,"refresh_token":"r","token_type":"bearer"})", false},
        {"trailing garbage",
         R"({"access_token":"a","expires_in":1,"refresh_token":"r","token_type":"bearer"} x)",
         false},
        {"two values", R"({"access_token":"a","expires_in":1,"refresh_token":"r","token_type":"bearer"}{})", false},
        {"empty body", "", false},
        {"a string", R"("access_token")", false},
        {"cut off", R"({"access_token":"a","expires_in":1,"refresh_token":"r")", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only whether decoding succeeds is checked here; the field values are checked in the next
        // test.
        EXPECT_EQ(decode_token_response(row.body).has_value(), row.decodes);
    }
}

TEST(DecodeTokenResponse, KeepsEveryField)
{
    // The keys come in reverse order and the type keeps its capital: decoding keeps token_type as
    // sent and leaves case to is_bearer.
    const auto decoded = decode_token_response(
        R"({"token_type":"Bearer","refresh_token":"r-1","expires_in":18446744073709551615,"access_token":"a-1"})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->access_token, "a-1");
    // The largest 64-bit expiry comes back exactly.
    EXPECT_EQ(decoded->expires_in, 18446744073709551615ULL);
    EXPECT_EQ(decoded->refresh_token, "r-1");
    EXPECT_EQ(decoded->token_type, "Bearer");
}

TEST(IsBearer, TakesTheWholeWordInAnyAsciiCase)
{
    // Letters are compared without regard to ASCII case.
    for (const std::string accepted : {"bearer", "Bearer", "BEARER", "bEaReR"}) {
        SCOPED_TRACE(accepted);
        EXPECT_TRUE(is_bearer(accepted));
    }
    // Surrounding spaces, a prefix, an extension, an empty string and a non-ASCII letter are all
    // refused: the whole value must match, and only ASCII letters are folded.
    for (const std::string refused : {"bearer ", " bearer", "bearerx", "beare", "mac", "", "b\u00e9arer"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(is_bearer(refused));
    }
}

// Builds a fully read response with the given status and body and no body_error.
api::HttpResponse answer(HttpStatus status, std::string body)
{
    api::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

TEST(ReadTokenResponse, SortsAnswersIntoTokensHttpNetworkAndParse)
{
    const std::string good = R"({"access_token":"a","expires_in":1,"refresh_token":"r","token_type":"BEARER"})";
    api::HttpResponse unreadable = answer(200, good);
    // The body still holds a valid reply; only the body_error marks it as broken off.
    unreadable.body_error = api::HttpError{"connection cut"};

    struct Row
    {
        std::string name;
        api::HttpResponse response;
        std::optional<TokenClientError::Kind> error;  // nothing: tokens
        HttpStatus status = 0;
    };

    // Only 2xx statuses are read, so 201 succeeds while 199, 302 and 400 fail as Http even with a
    // valid body. A body_error wins over a good 200 as Network. An empty body and a non-bearer
    // type fail as Parse with status 0.
    const std::vector<Row> rows = {
        {"200 with a token reply", answer(200, good), std::nullopt},
        {"201 with a token reply", answer(201, good), std::nullopt},
        {"400 with a token reply is not read", answer(400, good), TokenClientError::Kind::Http, 400},
        {"302", answer(302, ""), TokenClientError::Kind::Http, 302},
        {"199", answer(199, good), TokenClientError::Kind::Http, 199},
        {"503", answer(503, "busy"), TokenClientError::Kind::Http, 503},
        {"200 with an empty body", answer(200, ""), TokenClientError::Kind::Parse},
        {"200 with a body that broke off", unreadable, TokenClientError::Kind::Network},
        {"200 with token type mac",
         answer(200, R"({"access_token":"a","expires_in":1,"refresh_token":"r","token_type":"mac"})"),
         TokenClientError::Kind::Parse},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = read_token_response(row.response);
        // The read succeeds exactly when the row expects no error.
        ASSERT_EQ(read.has_value(), !row.error.has_value());
        if (row.error) {
            EXPECT_EQ(read.error().kind(), *row.error);
            EXPECT_EQ(read.error().status(), row.status);
        }
    }
}

}  // namespace
}  // namespace quillbird::auth
