/*
 * Tests fetch_release_notes, which asks a release host for one tag's notes over HTTP and turns
 * each outcome into ReleaseNotes or an Api-kind AppError. Requests go to a FakeServer with
 * scripted Answers, pauses between retries go to a RecordingSleeper instead of real waits, and
 * run_to_end drives the returned operation to its result. The status table fixes which statuses
 * are retried, up to three attempts, and which user message, diagnostic and retryable status each
 * gives. Further tests cover an unreachable host, the request headers, reading the host's error
 * message, escaping the version into the URL and choosing the endpoint.
 */
#include "release_notes/client.hpp"

#include "config/build_config.hpp"
#include "config/endpoints.hpp"
#include "support/deep_json.hpp"
#include "support/fake_server.hpp"
#include "support/recording_sleeper.hpp"
#include "support/run_to_end.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::release_notes {
namespace {

using namespace std::chrono_literals;
using testing::Answer;

constexpr std::string_view kTagsPath = "/repos/o/r/releases/tags";
// The table expects version 1.5.3, body "- a" and no date from this reply, so the leading heading
// line is dropped and a null published_at reads as nothing.
const std::string kRelease = R"({"tag_name":"v1.5.3","body":"## What's New in v1.5.3\n- a","published_at":null})";

// The parts of an AppError the tests compare; defaulted equality lets one comparison check a whole
// row's expectation.
struct Failure
{
    std::string message;
    std::optional<std::string> diagnostic;
    std::optional<HttpStatus> status;

    bool operator==(const Failure&) const = default;
};

Failure failure_of(const AppError& error)
{
    // Asserts the kind as a side check, since each failure compared through this helper must be
    // Api.
    EXPECT_EQ(error.kind(), ErrorKind::Api);
    return {error.message(), error.diagnostic(), error.retryable_status()};
}

// Headers and the start of the body, then nothing until the server stops.
Answer endless_body()
{
    Answer answer = Answer::with_status(200, kRelease);
    // The row using this answer sets a 2 s timeout and expects a parse failure after one attempt,
    // so a body that times out is not retried.
    answer.cut_after = 5;
    answer.hold = 1h;
    return answer;
}

class ReleaseFetchTest : public ::testing::Test
{
protected:
    Result<ReleaseNotes> fetch(std::string_view version, std::chrono::milliseconds timeout = 10s)
    {
        const std::string tags_api = server.url(kTagsPath);
        return testing::run_to_end(fetch_release_notes(client, tags_api, version, sleeper, timeout));
    }

    testing::FakeServer server;
    api::HttpClient client;
    testing::RecordingSleeper sleeper;
};

TEST_F(ReleaseFetchTest, StatusTable)
{
    struct Row
    {
        std::string name;
        std::vector<Answer> answers;
        std::optional<Failure> failure;  // nothing: the notes of kRelease
        std::size_t attempts;
        std::chrono::milliseconds timeout = 10s;
    };

    const ReleaseNotes notes{"1.5.3", "- a", std::nullopt};
    const std::string try_again = "Could not fetch release notes. Please try again";
    const std::string try_later = "Could not fetch release notes. Please try again later";
    const std::string parse = "Could not parse release notes";
    // Attempts counts the requests the host saw, and pauses must be one fewer, so each retry
    // follows exactly one sleep. A single-answer list serves every request, as the three-503 row
    // shows: one answer, three requests. The 404 row drops the host's message entirely, with no
    // diagnostic and no status, while 403 is not retried but keeps both.
    const std::vector<Row> rows = {
        {"200", {Answer::with_status(200, kRelease)}, std::nullopt, 1},
        {"503 then 200", {Answer::with_status(503), Answer::with_status(200, kRelease)}, std::nullopt, 2},
        {"three 503s",
         {Answer::with_status(503, R"({"message":"busy"})")},
         Failure{try_again, "HTTP 503 Service Unavailable: busy", 503},
         3},
        {"429s", {Answer::with_status(429)}, Failure{try_later, "HTTP 429 Too Many Requests", 429}, 3},
        {"404 drops the host's message",
         {Answer::with_status(404, R"({"message":"Not Found"})")},
         Failure{"Release notes are not available for this version", std::nullopt, std::nullopt},
         1},
        {"403 with the host's message",
         {Answer::with_status(403, R"({"message":"API rate limit exceeded","documentation_url":"x"})")},
         Failure{try_later, "HTTP 403 Forbidden: API rate limit exceeded", 403},
         1},
        {"418 empty",
         {Answer::with_status(418)},
         Failure{"Could not fetch release notes", "HTTP 418 I'm a teapot", 418},
         1},
        {"418 with a text page",
         {Answer::with_status(418, "<html>teapot</html>")},
         Failure{"Could not fetch release notes", "HTTP 418 I'm a teapot", 418},
         1},
        {"401 whose message is not a string",
         {Answer::with_status(401, R"({"message":7})")},
         Failure{"Could not fetch release notes", "HTTP 401 Unauthorized", 401},
         1},
        {"200 with junk", {Answer::with_status(200, "{\"tag_name\":")}, Failure{parse, std::nullopt, std::nullopt}, 1},
        {"200 without tag_name",
         {Answer::with_status(200, R"({"name":"v1.5.3"})")},
         Failure{parse, std::nullopt, std::nullopt},
         1},
        {"200 whose body never ends", {endless_body()}, Failure{parse, std::nullopt, std::nullopt}, 1, 2s},
        {"200 nested too deeply",
         {Answer::with_status(200,
                              R"({"tag_name":"v1.5.3","body":"- a","x":)"
                                  + testing::nested_arrays(testing::kStackBreakingDepth) + "}")},
         Failure{parse, std::nullopt, std::nullopt},
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own server and sleeper so request and pause counts start at zero; only
        // the fixture's client is shared.
        testing::FakeServer host;
        testing::RecordingSleeper pauses;
        const std::string path = std::string(kTagsPath) + "/v1.5.3";
        host.on("GET", path, row.answers);
        const std::string tags_api = host.url(kTagsPath);

        const auto result = testing::run_to_end(fetch_release_notes(client, tags_api, "1.5.3", pauses, row.timeout));

        if (row.failure) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(failure_of(result.error()), *row.failure);
        } else {
            EXPECT_EQ(result, Result<ReleaseNotes>(notes));
        }
        EXPECT_EQ(host.requests().size(), row.attempts);
        // The subtraction is unsigned; each row has at least one attempt, so it never wraps.
        EXPECT_EQ(pauses.pauses().size(), row.attempts - 1);
    }
}

TEST_F(ReleaseFetchTest, NoAnswerIsNotRetried)
{
    testing::RecordingSleeper pauses;
    // The address refuses connections; no pauses shows that a failed connection is not retried,
    // unlike a 503.
    const std::string tags_api = testing::refused_url("/tags");

    const auto result = testing::run_to_end(fetch_release_notes(client, tags_api, "1.5.3", pauses));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::Api);
    EXPECT_EQ(result.error().message(), "Could not fetch release notes. Please check your internet connection");
    EXPECT_TRUE(pauses.pauses().empty());
}

TEST_F(ReleaseFetchTest, AsksForTheTagWithExactlyTwoHeadersOfItsOwn)
{
    // The path expects vv1.5.3 because a v is added before whatever version is given, so a version
    // that already starts with v is not stripped.
    server.on("GET", std::string(kTagsPath) + "/vv1.5.3", {Answer::with_status(200, kRelease)});

    ASSERT_TRUE(fetch("v1.5.3").has_value());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].header("User-Agent"), "quillbird-desktop");
    // No Authorization header may be sent, and the GET carries no body.
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_TRUE(requests[0].body.empty());
}

TEST(ReleaseNotesHttpError, TakesTheMessageOnlyFromAnObjectWithAStringMessage)
{
    struct Row
    {
        const char* name;
        std::string body;
        std::string diagnostic;
    };

    const std::string plain = "HTTP 403 Forbidden";
    // Only a JSON object whose message is a string adds ": " and that message to the diagnostic;
    // arrays, bare strings, null, non-string messages or no message leave just the status line,
    // and 403 always asks to try again later.
    const std::vector<Row> rows = {
        {"an object with a message", R"({"message":"rate limited"})", plain + ": rate limited"},
        {"other keys beside it", R"({"documentation_url":"x","message":"m"})", plain + ": m"},
        {"an array of one string", R"(["x"])", plain},
        {"an empty array", "[]", plain},
        {"a string", R"("x")", plain},
        {"a message that is not a string", R"({"message":["x"]})", plain},
        {"a null message", R"({"message":null})", plain},
        {"no message", "{}", plain},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure_of(release_notes_http_error(403, row.body)),
                  (Failure{"Could not fetch release notes. Please try again later", row.diagnostic, 403}));
    }
}

TEST(ReleaseTagUrl, KeepsTheVersionInOnePathSegment)
{
    // The + of build metadata becomes %2B so it is not read as a space.
    EXPECT_EQ(release_tag_url("https://h/tags", "1.5.3-beta.1+b7"), "https://h/tags/v1.5.3-beta.1%2Bb7");
    // Slash, question mark and hash are escaped, so the version cannot add path segments, a query
    // or a fragment; dots are left as they are.
    EXPECT_EQ(release_tag_url("https://h/tags", "1/../../x?y#z"), "https://h/tags/v1%2F..%2F..%2Fx%3Fy%23z");
    EXPECT_EQ(release_tag_url("https://h/tags", ""), "https://h/tags/v");
}

// The run script and the tests point the program at a stand-in through this variable.
TEST(ReleaseAddress, IsBuiltInAndOverriddenOnlyInTestHookBuilds)
{
    // The fake environment sets only the override variable.
    const auto env = [](std::string_view name) -> std::optional<std::string> {
        if (name == "QUILLBIRD_RELEASE_TAGS_API_URL") {
            return "http://127.0.0.1:9/tags";
        }
        return std::nullopt;
    };
    // built_in_endpoints ignores the environment; load_endpoints takes the override only when
    // kTestHooks is set, and the compiled address otherwise.
    EXPECT_EQ(config::built_in_endpoints().release_tags_api, config::kReleaseTagsApiUrl);
    EXPECT_EQ(config::load_endpoints(env).release_tags_api,
              config::kTestHooks ? std::string_view("http://127.0.0.1:9/tags") : config::kReleaseTagsApiUrl);
}

}  // namespace
}  // namespace quillbird::release_notes
