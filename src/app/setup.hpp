#pragma once

#include "app/runtime.hpp"

#include <filesystem>
#include <functional>

namespace quillbird::app {

struct SetupSteps
{
    // Registers the application's URL scheme with the operating system; slow, so it runs on the blocking pool.
    std::function<void()> register_scheme;
    // Connects incoming deep links (and later launches) to their handlers.
    std::function<void()> listen_for_links;
};

// The setup hook, run once on the main thread when the event loop is ready. Never fails and never blocks:
// the scheme registration and log pruning go to the blocking pool.
void setup_app(Runtime& runtime, const std::filesystem::path& log_dir, const SetupSteps& steps);

}  // namespace quillbird::app
