// Whether a fill is running, as the front end last said. Only the window close guard reads it.
#pragma once

#include <atomic>

namespace quillbird::app {

class FillGuard
{
public:
    bool active() const { return active_.load(std::memory_order_relaxed); }

    void set_active(bool active) { active_.store(active, std::memory_order_relaxed); }

private:
    // Nothing else is published with the flag, so no ordering is needed.
    std::atomic<bool> active_{false};
};

// The body of the set_fill_active command.
void set_fill_active(FillGuard& guard, bool active);

}  // namespace quillbird::app
