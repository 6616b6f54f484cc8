#include "logging/log.hpp"

#include "logging/record_formatter.hpp"

#include <spdlog/sinks/dist_sink.h>

#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace quillbird::logging {
namespace {

// Every logger writes to one distributing sink, so an output added or removed later reaches every
// logger at once, and the output list is only ever touched under that sink's lock.
class Registry
{
public:
    Registry()
        : outputs_(std::make_shared<spdlog::sinks::dist_sink_mt>())
    {
        outputs_->set_level(Level::info);
    }

    spdlog::logger& logger(std::string_view target)
    {
        {
            std::shared_lock lock(mutex_);
            if (const auto found = loggers_.find(target); found != loggers_.end()) {
                return *found->second;
            }
        }
        std::unique_lock lock(mutex_);
        auto [slot, inserted] = loggers_.try_emplace(std::string(target));
        if (inserted) {
            slot->second = std::make_shared<spdlog::logger>(std::string(target), outputs_);
            slot->second->set_level(threshold_for(target));
        }
        return *slot->second;
    }

    void add_sink(spdlog::sink_ptr sink)
    {
        sink->set_formatter(std::make_unique<RecordFormatter>());
        outputs_->add_sink(std::move(sink));
    }

    void remove_sink(const spdlog::sink_ptr& sink) { outputs_->remove_sink(sink); }

private:
    std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs_;
    std::shared_mutex mutex_;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers_;
};

// Never destroyed: records may still be written from other static destructors and detached threads at exit.
Registry& registry()
{
    static Registry* const instance = new Registry();
    return *instance;
}

}  // namespace

spdlog::logger& logger(std::string_view target)
{
    return registry().logger(target);
}

bool enabled(std::string_view target, Level level)
{
    return logger(target).should_log(level);
}

void add_sink(spdlog::sink_ptr sink)
{
    if (sink) {
        registry().add_sink(std::move(sink));
    }
}

void remove_sink(const spdlog::sink_ptr& sink)
{
    registry().remove_sink(sink);
}

}  // namespace quillbird::logging
