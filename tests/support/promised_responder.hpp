// A responder whose one answer a test waits for: (true, value) when resolved, (false, reason) when rejected.
// It also records the messages sent on the call's channels, as the page would receive them.
#pragma once

#include "app/dispatcher.hpp"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace quillbird::testing {

class PromisedResponder final : public app::Responder
{
public:
    void resolve(const app::Json& value) override { answer_.set_value({true, value}); }

    void reject(const app::Json& reason) override { answer_.set_value({false, reason}); }

    void send_channel(std::int64_t channel, const app::Json& message) override
    {
        {
            std::lock_guard lock(mutex_);
            messages_[channel].push_back(message);
        }
        if (on_channel_message) {
            on_channel_message(message);
        }
    }

    std::pair<bool, app::Json> wait() { return future_.get(); }

    std::vector<app::Json> messages(std::int64_t channel) const
    {
        std::lock_guard lock(mutex_);
        const auto found = messages_.find(channel);
        return found == messages_.end() ? std::vector<app::Json>() : found->second;
    }

    // Runs on the sending thread after each channel message is recorded.
    std::function<void(const app::Json&)> on_channel_message;

private:
    std::promise<std::pair<bool, app::Json>> answer_;
    std::future<std::pair<bool, app::Json>> future_ = answer_.get_future();
    mutable std::mutex mutex_;
    std::map<std::int64_t, std::vector<app::Json>> messages_;
};

}  // namespace quillbird::testing
