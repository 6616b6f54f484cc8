/*
 * Tests the helpers that shape request log lines: which URLs lose their query, how durations are
 * rounded and how control characters are escaped. It then checks the lines an HttpClient writes
 * for real exchanges with a fake server. The fixture gives the client and the server's answers the
 * same fake clock, so an answer that advances the clock sets the duration the line reports, and
 * every other answer shows 0ns. Lines are picked out of a log capture by the logger's target. Each
 * exchange yields exactly one line: INFO for a success, WARN for an error status, ERROR for a
 * transport failure.
 */
#include "api/request_logger.hpp"

#include "api/http_client.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillbird::api {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ShownUrlTest, CutsOnlySensitiveUrlsThatHaveAQuery)
{
    struct Row
    {
        std::string name;
        std::string url;
        std::string shown;
    };

    // As the rows show, a URL is cut to scheme, host and path only when it has a query, even an
    // empty one, and is sensitive. Sensitive means the host text ends in googleapis.com, so
    // notgoogleapis.com matches too, or the path contains token or authorize as a plain substring.
    // The cut form also drops user information, port and fragment. All other URLs, including their
    // fragments, stay exactly as given.
    const std::vector<Row> rows = {
        {"Drive media request",
         "https://www.googleapis.com/drive/v3/files/abc?alt=media",
         "https://www.googleapis.com/drive/v3/files/abc"},
        {"token endpoint without query", "https://quillbird.app/desktop/token", "https://quillbird.app/desktop/token"},
        {"authorize page of any host",
         "https://sign-in.example/desktop/authorize?code_challenge=c&state=s",
         "https://sign-in.example/desktop/authorize"},
        {"service request keeps its query",
         "https://api.quillbird.app/v1/profiles?page=1&size=100&status=Active",
         "https://api.quillbird.app/v1/profiles?page=1&size=100&status=Active"},
        {"port and user information are left out",
         "https://user:pw@oauth2.googleapis.com:8443/token?code=x",
         "https://oauth2.googleapis.com/token"},
        {"an empty query still counts", "https://quillbird.app/desktop/token?", "https://quillbird.app/desktop/token"},
        {"host suffix is a plain text test", "https://notgoogleapis.com/x?y=1", "https://notgoogleapis.com/x"},
        {"path test is a substring test",
         "https://api.quillbird.app/v1/tokens/list?page=2",
         "https://api.quillbird.app/v1/tokens/list"},
        {"Google host without query",
         "https://www.googleapis.com/upload/drive/v3/files",
         "https://www.googleapis.com/upload/drive/v3/files"},
        {"fragment of an ordinary URL is kept", "https://quillbird.app/notes#v1", "https://quillbird.app/notes#v1"},
        {"fragment of a sensitive URL goes with its query",
         "https://quillbird.app/desktop/authorize?state=s#top",
         "https://quillbird.app/desktop/authorize"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown_url(row.url), row.shown);
    }
}

TEST(FormatDurationTest, RoundsHalfUpWithinTheChosenUnit)
{
    struct Row
    {
        std::chrono::nanoseconds elapsed;
        std::string shown;
    };

    // The largest unit in which the value reaches 1 is chosen, and the value is rounded half up
    // within it. 1500ms gives 2s and 1400ms gives 1s. 999'600us is under a second, so it stays in
    // ms and shows 1000ms rather than moving up to seconds. 1'499'999'999ns rounds down to 1s.
    const std::vector<Row> rows = {
        {1500ms, "2s"},
        {1400ms, "1s"},
        {999'600us, "1000ms"},
        {400us, "400\u00b5s"},
        {250ms, "250ms"},
        {1'499'999'999ns, "1s"},
        {1500ns, "2\u00b5s"},
        {999ns, "999ns"},
        {0ns, "0ns"},
        {125s, "125s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(format_duration(row.elapsed), row.shown);
    }
}

TEST(EscapeControlsTest, WritesControlCharactersAsHex)
{
    // Each control character, DEL (0x7f) included, becomes \x plus two lowercase hex digits. The
    // literal is split so that the compiler does not read \x7fc as one longer hex escape.
    EXPECT_EQ(escape_controls("a\r\nb\x7f"
                              "c"),
              "a\\x0d\\x0ab\\x7fc");
    EXPECT_EQ(escape_controls("plain text"), "plain text");
}

// The lines the request logger wrote during one test.
std::vector<std::string> request_lines(const testing::LogCapture& capture)
{
    std::vector<std::string> lines;
    for (const auto& line : capture.lines()) {
        // Filtering on the target keeps other output from the client, server or test out of the
        // line counts.
        if (line.find(kRequestLogTarget) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

class RequestLoggerTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so clock exists before client{clock} takes it.
    std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
    testing::FakeServer server;
    HttpClient client{clock};
    testing::LogCapture capture;

    HttpRequest get(const std::string& path)
    {
        HttpRequest request;
        request.url = server.url(path);
        request.timeouts = Timeouts::whole_exchange(10s);
        return request;
    }

    Answer taking(std::chrono::nanoseconds elapsed, int status)
    {
        Answer answer = Answer::with_status(status, "{}");
        // Advancing the client's own clock while the request is served makes the logged duration
        // equal elapsed exactly.
        answer.on_request = [clock = clock, elapsed] {
            clock->advance(elapsed);
        };
        return answer;
    }
};

TEST_F(RequestLoggerTest, SuccessfulAnswerGivesOneInfoLineWithItsDuration)
{
    server.on("GET", "/slow", {taking(1500ms, 200)});
    server.on("GET", "/quick", {taking(250ms, 201)});

    ASSERT_TRUE(client.send(get("/slow")).has_value());
    ASSERT_TRUE(client.send(get("/quick")).has_value());

    // The 1500ms exchange rounds half up to 2s. Each status is followed by its reason phrase.
    EXPECT_THAT(request_lines(capture),
                ::testing::ElementsAre("[INFO][quillbird_desktop_lib::api::logging_middleware] HTTP GET "
                                           + server.url("/slow") + " -> 200 OK (2s)",
                                       "[INFO][quillbird_desktop_lib::api::logging_middleware] HTTP GET "
                                           + server.url("/quick") + " -> 201 Created (250ms)"));
}

TEST_F(RequestLoggerTest, FailedStatusGivesOneWarnLineAndReachesTheCallerUnchanged)
{
    server.on("GET", "/v1/sessions/s-1", {Answer::with_status(404, "nope")});

    const auto outcome = client.send(get("/v1/sessions/s-1"));

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, 404);
    EXPECT_EQ(outcome->body, "nope");
    // This answer does not touch the clock, so the duration is 0ns. The 404 still reaches the
    // caller as a normal outcome with its body.
    EXPECT_THAT(request_lines(capture),
                ::testing::ElementsAre("[WARN][quillbird_desktop_lib::api::logging_middleware] HTTP GET "
                                       + server.url("/v1/sessions/s-1") + " -> 404 Not Found (0ns)"));
}

TEST_F(RequestLoggerTest, RefusedConnectionGivesOneFailedLineWithTheClientsError)
{
    const std::string url = testing::refused_url("/v1/account/me");
    HttpRequest request;
    request.url = url;

    const auto outcome = client.send(std::move(request));

    ASSERT_FALSE(outcome.has_value());
    const auto lines = request_lines(capture);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0],
              "[ERROR][quillbird_desktop_lib::api::logging_middleware] HTTP GET " + url
                  + " -> FAILED (0ns): " + outcome.error().text);
    // Without this, the equality above would also hold for an empty error text.
    EXPECT_FALSE(outcome.error().text.empty());
}

TEST_F(RequestLoggerTest, FollowedRedirectIsLoggedOnceWithTheFinalStatus)
{
    Answer moved = Answer::with_status(307);
    moved.headers = {{"Location", "/new"}};
    server.on("GET", "/old", {moved});
    server.on("GET", "/new", {Answer::with_status(200, "{}")});

    ASSERT_TRUE(client.send(get("/old")).has_value());

    // Only the first URL appears, paired with the status of the answer the redirect led to, so
    // following a redirect adds no second line.
    EXPECT_THAT(request_lines(capture),
                ::testing::ElementsAre("[INFO][quillbird_desktop_lib::api::logging_middleware] HTTP GET "
                                       + server.url("/old") + " -> 200 OK (0ns)"));
}

TEST_F(RequestLoggerTest, AnswerIsLoggedEvenWhenItsBodyBreaksOff)
{
    Answer cut = Answer::with_status(200, std::string(100, 'x'));
    // The server stops after 5 of the 100 body bytes. The status line has already arrived, so it
    // is still logged while the body failure goes to body_error.
    cut.cut_after = 5;
    server.on("GET", "/cut", {cut});

    const auto outcome = client.send(get("/cut"));

    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->body_error.has_value());
    EXPECT_THAT(request_lines(capture), ::testing::ElementsAre(HasSubstr("-> 200 OK (0ns)")));
}

TEST_F(RequestLoggerTest, SecretsInTheQueryOfSensitiveUrlsStayOutOfTheLog)
{
    server.on("GET", "/desktop/authorize", {Answer::with_status(200, "{}")});

    ASSERT_TRUE(client.send(get("/desktop/authorize?code_challenge=SECRET&state=SECRET")).has_value());

    const auto lines = request_lines(capture);
    ASSERT_EQ(lines.size(), 1U);
    // The fake server's port is missing here because the cut form of a sensitive URL leaves the
    // port out.
    EXPECT_THAT(lines[0], HasSubstr("HTTP GET http://127.0.0.1/desktop/authorize -> 200 OK"));
    EXPECT_THAT(lines[0], ::testing::Not(HasSubstr("SECRET")));
}

}  // namespace
}  // namespace quillbird::api
