/*
 * Start-up housekeeping. remove_leftover_downloads sweeps the temporary files that interrupted
 * downloads leave behind. setup_app sends the slow steps to the runtime's blocking pool and runs
 * only link listening on the calling thread.
 */
#include "app/setup.hpp"

#include "logging/log.hpp"
#include "logging/prune.hpp"
#include "store/atomic_file.hpp"

namespace quillbird::app {

void remove_leftover_downloads(const std::optional<std::filesystem::path>& downloads,
                               const std::optional<std::string>& initial_pdf)
{
    // Each folder is optional: an absent Downloads folder or launch PDF skips that sweep.
    if (downloads) {
        store::remove_leftover_temp_files(*downloads);
    }
    if (initial_pdf) {
        // Only the folder holding the PDF is swept, never the PDF itself.
        store::remove_leftover_temp_files(std::filesystem::path(*initial_pdf).parent_path());
    }
}

void setup_app(Runtime& runtime, const std::filesystem::path& log_dir, const SetupSteps& steps)
{
    logging::info(logging::target::kApp, "app started");
    if (steps.register_scheme) {
        runtime.spawn_blocking(steps.register_scheme);
    }
    if (steps.listen_for_links) {
        // Runs inline, unlike the other steps, so the handlers are connected before this hook
        // returns; an empty step is skipped.
        steps.listen_for_links();
    }
    if (steps.sweep_leftover_downloads) {
        runtime.spawn_blocking(steps.sweep_leftover_downloads);
    }
    // Pruning has no switch and is queued on every start; log_dir is captured by value because the
    // task outlives this call.
    runtime.spawn_blocking([log_dir] { logging::prune_old_logs(log_dir); });
}

}  // namespace quillbird::app
