// Time seams: the monotonic clock that request durations are measured with, and the sleeper that pauses
// between retries. Tests pass fakes so durations are exact and pauses are recorded instead of waited.
#pragma once

#include <chrono>
#include <thread>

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

class Sleeper
{
public:
    virtual ~Sleeper() = default;
    virtual void sleep_for(std::chrono::nanoseconds pause) = 0;
};

// Blocks the calling worker thread.
class ThreadSleeper final : public Sleeper
{
public:
    void sleep_for(std::chrono::nanoseconds pause) override { std::this_thread::sleep_for(pause); }
};

}  // namespace quillbird::api
