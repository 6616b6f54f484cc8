#pragma once

#include "api/clock.hpp"
#include "browser_flow/one_shot.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace quillbird::testing {

// Pauses that last until the test opens the gate. Like the real timer, a pause holds no thread while it lasts.
class GatedSleeper final : public api::Sleeper
{
public:
    boost::asio::awaitable<void> sleep_for(std::chrono::nanoseconds) override
    {
        auto [sender, receiver] = browser_flow::make_one_shot<bool>();
        {
            std::lock_guard lock(mutex_);
            gate_.push_back(std::move(sender));
        }
        changed_.notify_all();
        co_await receiver.receive(std::nullopt);
    }

    // Blocks the test until this many pauses have begun.
    void wait_until_pausing(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return gate_.size() >= count; });
    }

    // Ends every pause begun so far.
    void open()
    {
        std::vector<browser_flow::OneShotSender<bool>> waiting;
        {
            std::lock_guard lock(mutex_);
            waiting.swap(gate_);
        }
        for (auto& pause : waiting) {
            std::move(pause).send(true);
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<browser_flow::OneShotSender<bool>> gate_;
};

}  // namespace quillbird::testing
