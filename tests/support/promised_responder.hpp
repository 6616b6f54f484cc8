// A responder whose one answer a test waits for: (true, value) when resolved, (false, reason) when rejected.
#pragma once

#include "app/dispatcher.hpp"

#include <future>
#include <utility>

namespace quillbird::testing {

class PromisedResponder final : public app::Responder
{
public:
    void resolve(const app::Json& value) override { answer_.set_value({true, value}); }

    void reject(const app::Json& reason) override { answer_.set_value({false, reason}); }

    std::pair<bool, app::Json> wait() { return future_.get(); }

private:
    std::promise<std::pair<bool, app::Json>> answer_;
    std::future<std::pair<bool, app::Json>> future_ = answer_.get_future();
};

}  // namespace quillbird::testing
