#include "app/setup.hpp"

#include "logging/log.hpp"
#include "logging/prune.hpp"

namespace quillbird::app {

void setup_app(Runtime& runtime, const std::filesystem::path& log_dir)
{
    logging::info(logging::target::kApp, "app started");
    runtime.spawn_blocking([log_dir] { logging::prune_old_logs(log_dir); });
}

}  // namespace quillbird::app
