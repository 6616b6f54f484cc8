// Time seams: the monotonic clock that request durations are measured with, and the sleeper that pauses
// between retries. Tests pass fakes so durations are exact and pauses are recorded instead of waited.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace quillbird::api {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

class SteadyClock final : public Clock
{
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

// A pause awaited by a coroutine.
class Sleeper
{
public:
    virtual ~Sleeper() = default;
    virtual boost::asio::awaitable<void> sleep_for(std::chrono::nanoseconds pause) = 0;
};

// A timer of the awaiting coroutine's executor: no thread is held while it runs.
class TimerSleeper final : public Sleeper
{
public:
    boost::asio::awaitable<void> sleep_for(std::chrono::nanoseconds pause) override;
};

}  // namespace quillbird::api
