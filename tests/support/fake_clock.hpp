#pragma once

#include "api/clock.hpp"

#include <atomic>
#include <chrono>

namespace quillbird::testing {

// A monotonic clock that moves only when told; safe to move from another thread (a fake server's handler).
class FakeClock final : public api::Clock
{
public:
    std::chrono::steady_clock::time_point now() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(elapsed_.load()));
    }

    void advance(std::chrono::nanoseconds step) { elapsed_ += step.count(); }

private:
    std::atomic<std::int64_t> elapsed_{1'000'000'000};
};

}  // namespace quillbird::testing
