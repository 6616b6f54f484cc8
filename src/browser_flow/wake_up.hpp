// A single wake-up that a coroutine awaits with a time limit while holding no thread, signalled from any thread.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace quillbird::browser_flow {

class WakeUp
{
public:
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    // Never blocks; a signal that finds no waiter is kept for the next wait, and later signals are dropped.
    void signal();

    // Returns at the signal or when the time is up (never, without a limit), whichever comes first.
    boost::asio::awaitable<void> wait(std::optional<std::chrono::milliseconds> limit);

private:
    struct Channel;
    std::unique_ptr<Channel> channel_;
};

}  // namespace quillbird::browser_flow
