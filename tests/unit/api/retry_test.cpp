/*
 * Tests the retry pieces from the bottom up. Backoff hands out pauses from a BackoffPolicy,
 * is_retryable decides which AppErrors earn another try, retry_with_backoff runs the generic loop
 * for any error type, and send_with_retry drives a RequestSite against a fake server. Pauses go to
 * a RecordingSleeper, so tests check the requested delays without waiting. run_to_end gives each
 * run's final result, and retry warnings are picked out of the log capture by kRetryLogTarget.
 */
#include "api/retry.hpp"

#include "api/api_response.hpp"
#include "api/request_logger.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"
#include "support/recording_sleeper.hpp"
#include "support/run_to_end.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillbird::api {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using testing::Answer;

// The Backoff is taken by value and drained until next_pause gives an empty optional, which yields
// the full pause sequence.
std::vector<nanoseconds> all_pauses(Backoff backoff)
{
    std::vector<nanoseconds> pauses;
    while (const auto pause = backoff.next_pause()) {
        pauses.push_back(*pause);
    }
    return pauses;
}

// Turns off jitter and the total ceiling with a factor of 2, so the pauses are exact doublings
// that can be compared for equality.
BackoffPolicy steady(unsigned retries, nanoseconds initial, std::optional<nanoseconds> max_delay)
{
    return BackoffPolicy{.max_retries = retries,
                         .initial_delay = initial,
                         .max_delay = max_delay,
                         .max_total_delay = std::nullopt,
                         .factor = 2.0,
                         .jitter = false};
}

TEST(BackoffTest, HandsOutDoublingPausesUpToTheCeilingAndTheRetryCount)
{
    BackoffPolicy refresh = steady(1, 250ms, 2s);
    // One retry of 250ms, well inside both the 2s and 5s ceilings.
    refresh.max_total_delay = 5s;
    BackoffPolicy total_cap = steady(5, 2s, 10s);
    // The first 2s pause fits under 5s in total, but the next 4s would bring the total to 6s, so
    // the run stops after one pause.
    total_cap.max_total_delay = 5s;

    struct Row
    {
        std::string name;
        BackoffPolicy policy;
        std::vector<nanoseconds> pauses;
    };

    const std::vector<Row> rows = {
        {"service runner bases", steady(3, 1s, 5s), {1s, 2s, 4s}},
        {"Drive and release notes bases", steady(2, 1s, 5s), {1s, 2s}},
        {"ceiling holds the base", steady(5, 1s, 5s), {1s, 2s, 4s, 5s, 5s}},
        {"no ceiling keeps doubling", steady(4, 1s, std::nullopt), {1s, 2s, 4s, 8s}},
        {"sign-in refresh", refresh, {250ms}},
        {"total ceiling refuses a pause although retries remain", total_cap, {2s}},
        {"no retries", steady(0, 1s, 5s), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(all_pauses(Backoff(row.policy)), row.pauses);
    }
}

TEST(BackoffTest, JitterStretchesEachPauseWithinOneToTwoBases)
{
    // A policy from RetryConfig has jitter on. The injected source r stretches each base to base *
    // (1 + r), so r = 0.5 turns 1, 2 and 4s into 1.5, 3 and 6s.
    const BackoffPolicy policy = BackoffPolicy::from(RetryConfig{3, 1s, 5s});
    EXPECT_TRUE(policy.jitter);
    EXPECT_EQ(all_pauses(Backoff(policy, [] { return 0.0F; })), (std::vector<nanoseconds>{1s, 2s, 4s}));
    EXPECT_EQ(all_pauses(Backoff(policy, [] { return 0.5F; })), (std::vector<nanoseconds>{1500ms, 3s, 6s}));

    const std::vector<nanoseconds> bases = {1s, 2s, 4s};
    // With the default random source, 200 runs check that every pause stays in [base, 2 * base).
    for (int run = 0; run < 200; ++run) {
        const auto pauses = all_pauses(Backoff(policy));
        ASSERT_EQ(pauses.size(), bases.size());
        for (std::size_t i = 0; i < bases.size(); ++i) {
            EXPECT_GE(pauses[i], bases[i]);
            EXPECT_LT(pauses[i], 2 * bases[i]);
        }
    }
}

TEST(BackoffTest, JitterIsAddedAfterTheCeiling)
{
    const BackoffPolicy policy = BackoffPolicy::from(RetryConfig{4, 4s, 5s});
    // Bases 4, 8, 16 and 32s are first held to 5s, and only then stretched by 1.5. That gives 6s,
    // then 7.5s three times, so jittered pauses can exceed max_delay.
    EXPECT_EQ(all_pauses(Backoff(policy, [] { return 0.5F; })), (std::vector<nanoseconds>{6s, 7500ms, 7500ms, 7500ms}));
}

TEST(IsRetryableTest, RetriesOverloadAndServerFailuresOfServiceKindsOnly)
{
    struct Row
    {
        std::string name;
        AppError error;
        bool retryable;
    };

    // Only API and integration errors whose status is 429 or within 500 to 599 are retryable. 408,
    // 499 and 600 are not, and neither are errors without a status, payment errors or I/O errors.
    const std::vector<Row> rows = {
        {"api 429", AppError::api_status("m", 429, ""), true},
        {"api 500", AppError::api_status("m", 500, ""), true},
        {"api 599", AppError::api_status("m", 599, ""), true},
        {"integration 503", AppError::integration_status("m", 503, "Google Drive"), true},
        {"api 404", AppError::api_status("m", 404, ""), false},
        {"api 408", AppError::api_status("m", 408, ""), false},
        {"api 499", AppError::api_status("m", 499, ""), false},
        {"api 600", AppError::api_status("m", 600, ""), false},
        {"integration 401", AppError::integration_status("m", 401, "Google Drive"), false},
        {"api without status", AppError::api("m", "connection refused"), false},
        {"payment", AppError::payment("m", "HTTP 402 Payment Required"), false},
        {"io", AppError::io_message("m"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_retryable(row.error), row.retryable);
    }
}

TEST(RetryWithBackoffTest, WorksForAnyErrorTypeAndStopsWhenTheTestSaysSo)
{
    testing::RecordingSleeper sleeper;
    int attempts = 0;
    std::vector<std::pair<int, nanoseconds>> notified;
    // Attempt n fails with error n, and the test allows a retry only while the error is below 2.
    // Attempt 1 fails, the notifier gets (1, 250ms) and the sleeper pauses 250ms. Attempt 2 fails
    // with 2, the test refuses, and 2 becomes the result with one of the three allowed retries
    // left unused.
    const auto result = testing::run_to_end(retry_with_backoff(
        steady(3, 250ms, 2s),
        sleeper,
        [&]() -> std::expected<int, int> {
            ++attempts;
            return std::unexpected(attempts);  // the error is the attempt number
        },
        [](int error) { return error < 2; },
        [&](int error, nanoseconds pause) { notified.emplace_back(error, pause); }));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), 2);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(sleeper.pauses(), std::vector<nanoseconds>{250ms});
    EXPECT_EQ(notified, (std::vector<std::pair<int, nanoseconds>>{{1, 250ms}}));
}

// A service request site against the fake server, recording what the runner asked of it.
class SendWithRetryTest : public ::testing::Test
{
protected:
    testing::FakeServer server;
    HttpClient client;
    testing::RecordingSleeper sleeper;
    testing::LogCapture capture;
    // Counts build_request calls, which equals the number of attempts because a fresh request is
    // built for each one.
    int builds = 0;
    // The text each status_error call received, to check what the mapper was given.
    std::vector<std::string> status_texts;

    RequestSite site_for(std::string url)
    {
        return RequestSite{
            .build_request = [this, url]() -> Result<HttpRequest> {
                ++builds;
                HttpRequest request;
                request.url = url;
                request.timeouts = Timeouts::whole_exchange(std::chrono::seconds(30));
                return request;
            },
            .transport_error =
                [](const HttpError& error) {
                    return AppError::api("Could not load your profiles. Please check your internet connection.",
                                         error.text);
                },
            .status_error =
                [this](HttpStatus status, std::string_view text) {
                    status_texts.emplace_back(text);
                    return api_error_from_response(status, text);
                },
        };
    }

    std::vector<std::string> retry_lines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : capture.lines()) {
            if (line.find(kRetryLogTarget) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(SendWithRetryTest, ServiceOverloadedEveryTimeMakesFourAttempts)
{
    // The body's error_message becomes the error's message. The 503 is kept as retryable_status,
    // so it is retried until the three retries are used up: four attempts, three pauses.
    server.on("GET", "/v1/profiles", {Answer::with_status(503, R"({"error_message":"Busy here."})")});

    const auto result = testing::run_to_end(
        send_with_retry(client, RetryConfig{3, 1s, 5s}, site_for(server.url("/v1/profiles")), sleeper));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Busy here.");
    EXPECT_EQ(result.error().retryable_status(), 503);
    EXPECT_EQ(server.requests().size(), 4U);
    EXPECT_EQ(builds, 4);
    const auto pauses = sleeper.pauses();
    ASSERT_EQ(pauses.size(), 3U);
    const std::vector<nanoseconds> bases = {1s, 2s, 4s};
    const auto lines = retry_lines();
    ASSERT_EQ(lines.size(), 3U);
    for (std::size_t i = 0; i < bases.size(); ++i) {
        EXPECT_GE(pauses[i], bases[i]);
        EXPECT_LT(pauses[i], 2 * bases[i]);
        // One WARN line per pause, showing the pause that was actually slept after jitter.
        EXPECT_EQ(lines[i], "[WARN][quillbird_desktop_lib::api::retry] retry in " + format_duration(pauses[i]));
    }
}

TEST_F(SendWithRetryTest, OutcomesByFirstAnswers)
{
    Answer unreadable = Answer::with_status(503, std::string(200, 'x'));
    // The body breaks off after 3 bytes, yet the 503 is still retried.
    unreadable.cut_after = 3;

    struct Row
    {
        std::string name;
        std::vector<Answer> answers;
        RetryConfig config;
        bool refused;
        std::optional<HttpStatus> final_status;  // the 2xx answer's status, or the error's retryable status
        bool succeeds;
        std::size_t attempts;
    };

    // A run that keeps failing makes 1 + max_retries attempts, as with three for the 500 row's two
    // retries. Non-retryable statuses and transport failures stop after one attempt. A 402 becomes
    // a payment error, which carries no retryable status.
    const std::vector<Row> rows = {
        {"429 then 200", {Answer::with_status(429), Answer::with_status(200, "{}")}, {3, 1s, 5s}, false, 200, true, 2},
        {"404 is not retried", {Answer::with_status(404)}, {3, 1s, 5s}, false, 404, false, 1},
        {"401 is not retried", {Answer::with_status(401)}, {3, 1s, 5s}, false, 401, false, 1},
        {"402 is a payment error, never retried",
         {Answer::with_status(402)},
         {3, 1s, 5s},
         false,
         std::nullopt,
         false,
         1},
        {"Drive-style 500 three times", {Answer::with_status(500)}, {2, 1s, 5s}, false, 500, false, 3},
        {"unreadable 503 body, then 200",
         {unreadable, Answer::with_status(200, "{}")},
         {3, 1s, 5s},
         false,
         200,
         true,
         2},
        {"refused connection", {}, {3, 1s, 5s}, true, std::nullopt, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh server and sleeper for each row, with builds reset, keep request counts and
        // pauses from carrying over between rows.
        testing::FakeServer fresh;
        testing::RecordingSleeper pauses;
        builds = 0;
        const std::string path = "/v1/account/me";
        fresh.on("GET", path, row.answers);
        const std::string url = row.refused ? testing::refused_url(path) : fresh.url(path);

        const auto result = testing::run_to_end(send_with_retry(client, row.config, site_for(url), pauses));

        EXPECT_EQ(result.has_value(), row.succeeds);
        EXPECT_EQ(builds, static_cast<int>(row.attempts));
        EXPECT_EQ(pauses.pauses().size(), row.attempts - 1);
        // A refused URL never reaches the fresh server, so its request count says nothing.
        if (!row.refused) {
            EXPECT_EQ(fresh.requests().size(), row.attempts);
        }
        if (result) {
            EXPECT_EQ(result->status, row.final_status);
        } else {
            EXPECT_EQ(result.error().retryable_status(), row.final_status);
        }
    }
}

TEST_F(SendWithRetryTest, RefusedConnectionBecomesTheSitesTransportError)
{
    const auto result =
        testing::run_to_end(send_with_retry(client, RetryConfig{3, 1s, 5s}, site_for(testing::refused_url()), sleeper));

    ASSERT_FALSE(result.has_value());
    // The result is exactly what the site's transport_error produced. It has no status, which is
    // why it was not retried.
    EXPECT_EQ(result.error().kind(), ErrorKind::Api);
    EXPECT_EQ(result.error().message(), "Could not load your profiles. Please check your internet connection.");
    EXPECT_FALSE(result.error().retryable_status().has_value());
    EXPECT_TRUE(sleeper.pauses().empty());
}

TEST_F(SendWithRetryTest, UnreadableErrorBodyReachesTheStatusMapperAsEmptyText)
{
    Answer unreadable = Answer::with_status(500, R"({"error_message":"never seen"})");
    // The body breaks off after 5 bytes, so the mapper receives empty text and never sees the
    // error_message. It falls back to its generic 500 message. With zero retries there is a single
    // attempt.
    unreadable.cut_after = 5;
    server.on("GET", "/v1/account/me", {unreadable});

    const auto result = testing::run_to_end(
        send_with_retry(client, RetryConfig{0, 1s, 5s}, site_for(server.url("/v1/account/me")), sleeper));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(status_texts, std::vector<std::string>{""});
    EXPECT_EQ(result.error().message(), "The server encountered an error. Please try again.");
}

TEST_F(SendWithRetryTest, BuildFailureEndsTheRunBeforeAnythingIsSent)
{
    RequestSite site = site_for(server.url("/upload"));
    site.build_request = [this]() -> Result<HttpRequest> {
        ++builds;
        return fail(AppError::io_message("Could not read the file to upload."));
    };

    // A failed build ends the run with that error even though two retries are configured, so
    // nothing is sent and no pause is taken.
    const auto result = testing::run_to_end(send_with_retry(client, RetryConfig{2, 1s, 5s}, site, sleeper));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Could not read the file to upload.");
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quillbird::api
