/*
 * Checks how api_error_from_response turns a failed status and body into an AppError, and how
 * parse_api_response decodes a 200 body or maps anything else to an error. The table-driven tests
 * run each row under SCOPED_TRACE so that a failure names its row. The last test drives a real
 * HttpClient against a FakeServer to get a body that stalls partway.
 */
#include "api/api_response.hpp"

#include "api/types.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

namespace quillbird::api {
namespace {

using namespace std::chrono_literals;

TEST(ApiErrorFromResponseTest, MessageFromTheServiceElseFromTheStatus)
{
    // One case: the status and body sent in, then the expected kind, user-facing message,
    // diagnostic, and the status retryable_status gives back, if any.
    struct Row
    {
        std::string name;
        HttpStatus status;
        std::string body;
        ErrorKind kind;
        std::string message;
        std::string diagnostic;
        std::optional<HttpStatus> retryable;
    };

    // A JSON object with a single string error_message, surrounded only by white space, supplies
    // the message as it stands, even when empty or untrimmed; a null or number value, a duplicated
    // member, a different member or trailing text falls back to the status's own message. In this
    // table 402 is a Payment error with no retryable status, and each other status is an Api error
    // that is retryable with its own code.
    const std::vector<Row> rows = {
        {"402 with the service's text",
         402,
         R"({"error_message":"Out of credits."})",
         ErrorKind::Payment,
         "Out of credits.",
         "HTTP 402 Payment Required",
         std::nullopt},
        {"402 with an empty body",
         402,
         "",
         ErrorKind::Payment,
         "No credits available. Please upgrade your plan to continue.",
         "HTTP 402 Payment Required",
         std::nullopt},
        {"503 with the service's text",
         503,
         R"({"error_message":"Maintenance."})",
         ErrorKind::Api,
         "Maintenance.",
         "HTTP 503 Service Unavailable",
         503},
        {"404 with an HTML body",
         404,
         "<html><body>Not here</body></html>",
         ErrorKind::Api,
         "The requested resource was not found.",
         "HTTP 404 Not Found",
         404},
        {"403",
         403,
         "",
         ErrorKind::Api,
         "You don't have permission to perform this action.",
         "HTTP 403 Forbidden",
         403},
        {"429",
         429,
         "",
         ErrorKind::Api,
         "The service is busy. Please try again in a moment.",
         "HTTP 429 Too Many Requests",
         429},
        {"401", 401, "", ErrorKind::Api, "Something went wrong. Please try again.", "HTTP 401 Unauthorized", 401},
        {"400", 400, "", ErrorKind::Api, "Something went wrong. Please try again.", "HTTP 400 Bad Request", 400},
        {"600",
         600,
         "",
         ErrorKind::Api,
         "Something went wrong. Please try again.",
         "HTTP 600 <unknown status code>",
         600},
        {"599",
         599,
         "",
         ErrorKind::Api,
         "The server encountered an error. Please try again.",
         "HTTP 599 <unknown status code>",
         599},
        {"empty error_message is kept",
         500,
         R"({"error_message":""})",
         ErrorKind::Api,
         "",
         "HTTP 500 Internal Server Error",
         500},
        {"untrimmed error_message",
         500,
         R"({"error_message":"  spaced  "})",
         ErrorKind::Api,
         "  spaced  ",
         "HTTP 500 Internal Server Error",
         500},
        {"null error_message",
         404,
         R"({"error_message":null})",
         ErrorKind::Api,
         "The requested resource was not found.",
         "HTTP 404 Not Found",
         404},
        {"number error_message",
         404,
         R"({"error_message":7})",
         ErrorKind::Api,
         "The requested resource was not found.",
         "HTTP 404 Not Found",
         404},
        {"message member instead",
         404,
         R"({"message":"nope"})",
         ErrorKind::Api,
         "The requested resource was not found.",
         "HTTP 404 Not Found",
         404},
        {"error_message twice",
         404,
         R"({"error_message":"a","error_message":"a"})",
         ErrorKind::Api,
         "The requested resource was not found.",
         "HTTP 404 Not Found",
         404},
        {"error body followed by more",
         404,
         R"({"error_message":"a"} x)",
         ErrorKind::Api,
         "The requested resource was not found.",
         "HTTP 404 Not Found",
         404},
        {"error body with white space around it",
         404,
         " \r\n\t{\"error_message\":\"a\"}\n ",
         ErrorKind::Api,
         "a",
         "HTTP 404 Not Found",
         404},
        {"further members are ignored",
         409,
         R"({"code":"conflict","error_message":"Taken.","details":[1,{}]})",
         ErrorKind::Api,
         "Taken.",
         "HTTP 409 Conflict",
         409},
    };
    // 600 falls outside the known ranges and gets the generic text, while 599 gets the
    // server-error text; neither has a reason phrase, so their diagnostics read "<unknown status
    // code>".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const AppError error = api_error_from_response(row.status, row.body);
        EXPECT_EQ(error.kind(), row.kind);
        EXPECT_EQ(error.message(), row.message);
        EXPECT_EQ(error.diagnostic(), row.diagnostic);
        EXPECT_EQ(error.retryable_status(), row.retryable);
    }
}

TEST(ApiErrorFromResponseTest, LogsTheErrorLineOnceWithoutTheBody)
{
    testing::LogCapture capture;

    api_error_from_response(402, "");
    // The extra secret member shows that nothing of the body beyond its message reaches the log
    // line.
    api_error_from_response(503, R"({"error_message":"Maintenance.","secret":"s3"})");

    // Each call logs exactly one line, made of the message and the diagnostic joined by "|
    // source:".
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "[ERROR][quillbird_desktop_lib::error] No credits available. Please upgrade your plan to continue. | "
                  "source: HTTP 402 Payment Required",
                  "[ERROR][quillbird_desktop_lib::error] Maintenance. | source: HTTP 503 Service Unavailable"}));
}

// Builds a response with only its status and body set; body_error stays empty.
HttpResponse answer(HttpStatus status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

TEST(ParseApiResponseTest, DecodesTwoHundredBodiesStrictlyAndMapsTheRest)
{
    // A truncated JSON body paired with a body_error, the state a transfer broken off mid-body
    // leaves behind.
    HttpResponse unreadable = answer(200, "{\"email\":");
    unreadable.body_error = HttpError{"transfer closed with 20 bytes remaining to read"};
    HttpResponse unreadable_failure = answer(500, "");
    unreadable_failure.body_error = HttpError{"connection reset"};

    struct Row
    {
        std::string name;
        HttpResponse response;
        std::optional<AccountMe> decoded;
        std::string message;
        std::optional<HttpStatus> retryable;
    };

    // A 200 must decode in full into AccountMe, though a trailing line feed is allowed; an empty,
    // incomplete or unreadable body is an unexpected format with no retryable status. Any other
    // status goes through the error mapping, so a 500 whose body could not be read still reads as
    // a server error retryable with 500.
    const std::vector<Row> rows = {
        {"valid account", answer(200, R"({"email":"a@b.c","name":"Ada"})"), AccountMe{"a@b.c", "Ada"}, "", {}},
        {"trailing line feed",
         answer(200, "{\"email\":\"a@b.c\",\"name\":\"Ada\"}\n"),
         AccountMe{"a@b.c", "Ada"},
         "",
         {}},
        {"empty body", answer(200, ""), std::nullopt, "Unexpected response format. Please try again.", std::nullopt},
        {"missing member",
         answer(200, R"({"email":"a@b.c"})"),
         std::nullopt,
         "Unexpected response format. Please try again.",
         std::nullopt},
        {"unreadable body", unreadable, std::nullopt, "Unexpected response format. Please try again.", std::nullopt},
        {"failed answer", answer(503, R"({"error_message":"Later."})"), std::nullopt, "Later.", 503},
        {"failed answer with unreadable body",
         unreadable_failure,
         std::nullopt,
         "The server encountered an error. Please try again.",
         500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = parse_api_response<AccountMe>(row.response);
        // ASSERT stops the row when success differs from the expectation, so the branches below
        // never dereference an empty result.
        ASSERT_EQ(result.has_value(), row.decoded.has_value());
        if (result) {
            EXPECT_EQ(*result, *row.decoded);
        } else {
            EXPECT_EQ(result.error().kind(), ErrorKind::Api);
            EXPECT_EQ(result.error().message(), row.message);
            EXPECT_EQ(result.error().retryable_status(), row.retryable);
        }
    }
    // The body's own error text, not the status, becomes the diagnostic.
    EXPECT_EQ(parse_api_response<AccountMe>(unreadable).error().diagnostic(),
              "transfer closed with 20 bytes remaining to read");
}

TEST(ParseApiResponseTest, BodyThatStopsUntilTheTimeOutIsAnUnexpectedFormatNotATransportFailure)
{
    testing::FakeServer server;
    testing::Answer stalled = testing::Answer::with_status(200, R"({"session_id":"s-1"})");
    // The server sends 4 bytes of the body and then holds for 5 s, well beyond the 500 ms limit,
    // so the exchange ends mid-body.
    stalled.cut_after = 4;
    stalled.hold = 5s;
    server.on("POST", "/v1/sessions", {stalled});
    HttpRequest request;
    request.method = Method::Post;
    request.url = server.url("/v1/sessions");
    request.timeouts = Timeouts::whole_exchange(500ms);

    const auto outcome = HttpClient().send(std::move(request));
    // The head did arrive, so the client reports an answer carrying a body error rather than no
    // answer at all.
    ASSERT_TRUE(outcome.has_value());
    const auto result = parse_api_response<CreateSessionResponse>(*outcome);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Unexpected response format. Please try again.");
    // As with the other unreadable 200 bodies, no retryable status is attached.
    EXPECT_FALSE(result.error().retryable_status().has_value());
}

}  // namespace
}  // namespace quillbird::api
