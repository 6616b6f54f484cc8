// The retry runner: requests built anew for every attempt, retried on 429 and 5xx answers with exponential,
// randomly stretched pauses.
#pragma once

#include "api/clock.hpp"
#include "api/http_client.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <type_traits>

namespace quillbird::api {

inline constexpr std::string_view kRetryLogTarget = "quillbird_desktop_lib::api::retry";

// What a request site asks of the runner.
struct RetryConfig
{
    unsigned max_retries = 0;  // retries after the first attempt
    std::chrono::nanoseconds initial_delay{};
    std::chrono::nanoseconds max_delay{};
};

struct BackoffPolicy
{
    unsigned max_retries = 0;
    std::chrono::nanoseconds initial_delay{};
    std::optional<std::chrono::nanoseconds> max_delay;        // ceiling of the base pause
    std::optional<std::chrono::nanoseconds> max_total_delay;  // ceiling of the sum of all pauses
    double factor = 2.0;
    bool jitter = false;  // stretch each pause by a random fraction of its base

    // The policy of the service runner: doubling from initial_delay up to max_delay, with jitter.
    static BackoffPolicy from(const RetryConfig& config);
};

// The running state of one policy: hands out the pauses of one run.
class Backoff
{
public:
    // A source of uniform fractions in [0, 1); by default a randomly seeded fast generator.
    using FractionSource = std::function<float()>;

    explicit Backoff(BackoffPolicy policy, FractionSource fraction = {});

    // The next pause, or nothing when the run should give up.
    std::optional<std::chrono::nanoseconds> next_pause();

private:
    std::chrono::nanoseconds grow(std::chrono::nanoseconds base) const;

    BackoffPolicy policy_;
    FractionSource fraction_;
    unsigned retries_ = 0;
    std::optional<std::chrono::nanoseconds> base_;
    std::chrono::nanoseconds total_{};
};

// Runs `attempt` (returning a std::expected) until it succeeds, `should_retry` refuses its error, or the
// policy has no pause left; `notify` sees the error and the pause just before each pause, which the sleeper
// awaits. Returns the value, or the error of the last attempt. The caller awaits the result at once, so the
// operations it passes live as long as the run.
template <typename Attempt, typename ShouldRetry, typename Notify>
boost::asio::awaitable<std::invoke_result_t<Attempt&>> retry_with_backoff(
    const BackoffPolicy& policy, Sleeper& sleeper, Attempt&& attempt, ShouldRetry&& should_retry, Notify&& notify)
{
    Backoff backoff(policy);
    while (true) {
        auto result = attempt();
        if (result.has_value() || !should_retry(result.error())) {
            co_return result;
        }
        const auto pause = backoff.next_pause();
        if (!pause) {
            co_return result;
        }
        notify(result.error(), *pause);
        co_await sleeper.sleep_for(*pause);
    }
}

// True for api and integration errors whose status is 429 or 500 to 599.
bool is_retryable(const AppError& error);

// The three operations a request site supplies to send_with_retry.
struct RequestSite
{
    // Builds the attempt's request from scratch (for uploads, reopening the file).
    std::function<Result<HttpRequest>()> build_request;
    // The error of an attempt that got no answer.
    std::function<AppError(const HttpError&)> transport_error;
    // The error of a non-2xx answer, from its status and its body as text (empty when unreadable).
    std::function<AppError(HttpStatus, std::string_view)> status_error;
};

// Sends the site's request until a 2xx answer comes or the failure is not worth retrying. The 2xx response
// is returned as it came, its body possibly unreadable; every pause is logged as "retry in {}" at Warn. Attempts
// run on the awaiting coroutine's thread; the pauses hold none.
boost::asio::awaitable<Result<HttpResponse>> send_with_retry(const HttpClient& client,
                                                             const RetryConfig& config,
                                                             const RequestSite& site,
                                                             Sleeper& sleeper);

}  // namespace quillbird::api
