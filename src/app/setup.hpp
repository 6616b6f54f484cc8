#pragma once

#include "app/runtime.hpp"

#include <filesystem>
#include <optional>

namespace quillbird::app {

// The setup hook, run once on the main thread when the event loop is ready. Never fails and never blocks:
// log pruning goes to the blocking pool.
void setup_app(Runtime& runtime, const std::filesystem::path& log_dir);

}  // namespace quillbird::app
