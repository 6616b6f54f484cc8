// Running whole-file work on the blocking pool from a worker and waiting for its result.
#pragma once

#include "app/runtime.hpp"

#include <future>
#include <optional>
#include <type_traits>

namespace quillbird::fill {

// The task's value, or nothing when the task could not complete.
template <typename Fn>
std::optional<std::invoke_result_t<Fn&>> on_blocking_pool(app::Runtime& runtime, Fn task)
{
    using Value = std::invoke_result_t<Fn&>;
    auto promise = std::make_shared<std::promise<std::optional<Value>>>();
    auto future = promise->get_future();
    runtime.spawn_blocking([promise, task = std::move(task)]() mutable {
        try {
            promise->set_value(task());
        } catch (...) {
            promise->set_value(std::nullopt);
        }
    });
    return future.get();
}

inline constexpr std::string_view kBackgroundTaskFailed = "background task failed";

}  // namespace quillbird::fill
