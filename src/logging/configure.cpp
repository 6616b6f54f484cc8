/*
 * Keeps the outputs configure installed in one never-freed, mutex-guarded list, so a later
 * configure or shutdown removes exactly those from the shared outputs while outputs added
 * elsewhere through add_sink stay.
 */
#include "logging/configure.hpp"

#include "logging/log.hpp"

#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>
#include <vector>

namespace quillbird::logging {
namespace {

struct Installed
{
    std::mutex mutex;
    std::vector<spdlog::sink_ptr> sinks;
};

Installed& installed()
{
    static Installed* const instance = new Installed();
    return *instance;
}

void remove_installed(std::vector<spdlog::sink_ptr>& sinks)
{
    for (const auto& sink : sinks) {
        remove_sink(sink);
    }
    sinks.clear();
}

}  // namespace

Result<void> configure(const LogConfig& config)
{
    // The file is opened before the lock is taken and before anything is removed, so a failed open
    // leaves the previous outputs installed and working.
    auto file = DatedFileSink::open(config.log_dir, config.max_file_size, config.clock);
    if (!file) {
        return fail(std::move(file.error()));
    }
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    remove_installed(state.sinks);
    state.sinks.push_back(std::move(*file));
    if (config.to_stdout) {
        state.sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    }
    for (const auto& sink : state.sinks) {
        add_sink(sink);
    }
    return {};
}

void shutdown()
{
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    remove_installed(state.sinks);
}

}  // namespace quillbird::logging
