/*
 * Computes backoff pauses and runs an HTTP exchange through a retry loop. Backoff keeps the retry
 * count, last unjittered base and total paused across next_pause calls, returning no pause once
 * retries or the total budget run out. send_with_retry rebuilds the request from its RequestSite
 * per attempt, turns transport failures and non-2xx answers into AppErrors, and retries with the
 * RetryConfig policy and is_retryable.
 */
#include "api/retry.hpp"

#include "api/request_logger.hpp"
#include "logging/log.hpp"

#include <limits>

namespace quillbird::api {
namespace {

using std::chrono::nanoseconds;

nanoseconds saturating_scale(nanoseconds value, double factor)
{
    const double scaled = static_cast<double>(value.count()) * factor;
    // Products at or beyond the largest count clamp to nanoseconds::max() instead of overflowing
    // the conversion.
    if (scaled >= static_cast<double>(std::numeric_limits<nanoseconds::rep>::max())) {
        return nanoseconds::max();
    }
    return nanoseconds(static_cast<nanoseconds::rep>(scaled));
}

nanoseconds saturating_add(nanoseconds a, nanoseconds b)
{
    if (a > nanoseconds::max() - b) {
        return nanoseconds::max();
    }
    return a + b;
}

std::uint32_t random_seed()
{
    try {
        return std::random_device()();
    } catch (const std::exception&) {
        // Jitter only spreads retries apart; a clock-based seed serves when the system source is missing.
        return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

Backoff::FractionSource random_fractions()
{
    return [engine = std::mt19937(random_seed())]() mutable {
        // 24 random bits give every float step in [0, 1) and never 1 itself.
        return static_cast<float>(engine() >> 8) * (1.0F / 16777216.0F);
    };
}

}  // namespace

BackoffPolicy BackoffPolicy::from(const RetryConfig& config)
{
    return BackoffPolicy{.max_retries = config.max_retries,
                         .initial_delay = config.initial_delay,
                         .max_delay = config.max_delay,
                         .max_total_delay = std::nullopt,
                         .factor = 2.0,
                         .jitter = true};
}

Backoff::Backoff(BackoffPolicy policy, FractionSource fraction)
    : policy_(policy)
    , fraction_(fraction ? std::move(fraction) : (policy.jitter ? random_fractions() : FractionSource{}))
{}

nanoseconds Backoff::grow(nanoseconds base) const
{
    // A base at max_delay is not scaled again: 100 ms, factor 2 and a 1 s cap give bases 100, 200,
    // 400, 800, then 1000 ms from then on.
    if (!policy_.max_delay || base < *policy_.max_delay) {
        base = saturating_scale(base, policy_.factor);
    }
    if (policy_.max_delay && base > *policy_.max_delay) {
        base = *policy_.max_delay;
    }
    return base;
}

std::optional<nanoseconds> Backoff::next_pause()
{
    if (retries_ >= policy_.max_retries) {
        return std::nullopt;
    }
    ++retries_;
    // base_ holds the unjittered base, so jitter never compounds.
    const nanoseconds base = base_ ? grow(*base_) : policy_.initial_delay;
    nanoseconds pause = base;
    if (policy_.jitter) {
        // Jitter adds base times a fraction in [0, 1), so a 200 ms base pauses from 200 ms up to
        // just under 400 ms.
        pause = saturating_add(base, saturating_scale(base, static_cast<double>(fraction_())));
    }
    // A pause over the total budget ends retrying; the retry is still counted but base_ and total_
    // stay as they were.
    if (policy_.max_total_delay && saturating_add(total_, pause) > *policy_.max_total_delay) {
        return std::nullopt;
    }
    total_ = saturating_add(total_, pause);
    base_ = base;
    return pause;
}

bool is_retryable(const AppError& error)
{
    if (error.kind() != ErrorKind::Api && error.kind() != ErrorKind::Integration) {
        return false;
    }
    const auto status = error.retryable_status();
    return status && (*status == 429 || (*status >= 500 && *status <= 599));
}

boost::asio::awaitable<Result<HttpResponse>> send_with_retry(const HttpClient& client,
                                                             const RetryConfig& config,
                                                             const RequestSite& site,
                                                             Sleeper& sleeper)
{
    const auto attempt = [&]() -> Result<HttpResponse> {
        // The request is built anew on each attempt, since each send is given the request by move.
        auto request = site.build_request();
        if (!request) {
            return fail(std::move(request.error()));
        }
        auto outcome = client.send(std::move(*request));
        if (!outcome) {
            return fail(site.transport_error(outcome.error()));
        }
        if (outcome->is_success()) {
            return std::move(*outcome);
        }
        // A non-2xx answer becomes a status error carrying its body as text.
        return fail(site.status_error(outcome->status, outcome->text()));
    };
    const auto notify = [](const AppError&, nanoseconds pause) {
        logging::warn(kRetryLogTarget, "retry in {}", format_duration(pause));
    };
    const auto policy = BackoffPolicy::from(config);
    co_return co_await retry_with_backoff(policy, sleeper, attempt, is_retryable, notify);
}

}  // namespace quillbird::api
