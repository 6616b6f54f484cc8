#include "host/platform/termination.hpp"

#include <atomic>
#include <csignal>

namespace quillbird::host::platform {

namespace {

// Written from a signal handler: a lock-free atomic is the only safe thing to touch there.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_termination_signal(int)
{
    requested.store(true);
}

}  // namespace

void install_termination_request_handler()
{
    struct sigaction action = {};
    action.sa_handler = &on_termination_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool termination_requested()
{
    return requested.load();
}

}  // namespace quillbird::host::platform
