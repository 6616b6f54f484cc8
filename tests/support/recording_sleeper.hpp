/*
 * Stands in for api::Sleeper in tests: sleep_for records each requested pause under a mutex and
 * completes at once without waiting, and pauses() returns a copy of the pauses in call order.
 */
#pragma once

#include "api/clock.hpp"

#include <chrono>
#include <mutex>
#include <vector>

namespace quillbird::testing {

// Records every pause instead of waiting.
class RecordingSleeper final : public api::Sleeper
{
public:
    boost::asio::awaitable<void> sleep_for(std::chrono::nanoseconds pause) override
    {
        {
            std::lock_guard lock(mutex_);
            pauses_.push_back(pause);
        }
        co_return;
    }

    std::vector<std::chrono::nanoseconds> pauses() const
    {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::nanoseconds> pauses_;
};

}  // namespace quillbird::testing
