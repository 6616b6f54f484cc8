/*
 * Owns the two thread pools: destruction and shutdown join both, and shutdown_within runs that
 * join on a detached thread with a bounded wait.
 */
#include "app/runtime.hpp"

#include <future>
#include <memory>
#include <thread>

namespace quillbird::app {

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : workers_(workers)
    , blocking_(blocking)
{}

Runtime::~Runtime()
{
    shutdown();
}

void Runtime::shutdown()
{
    workers_.join();
    blocking_.join();
}

bool Runtime::shutdown_within(std::chrono::milliseconds patience)
{
    // The promise is shared, so it outlives this call when the wait times out.
    auto joined = std::make_shared<std::promise<void>>();
    auto done = joined->get_future();
    std::thread([this, joined] {
        shutdown();
        joined->set_value();
    }).detach();
    return done.wait_for(patience) == std::future_status::ready;
}

}  // namespace quillbird::app
