#include "logging/log.hpp"

#include <array>

namespace quillbird::logging {
namespace {

// The one table of held targets: their own diagnostics are noise at Info.
constexpr std::array kWarnOnlyTargets = {
    target::kHttpClient,
    target::kHttpProtocol,
    target::kWebSocket,
    target::kHost,
};

// "x" covers "x" and "x::...", never "xy".
bool is_within_module(std::string_view target, std::string_view module)
{
    if (!target.starts_with(module)) {
        return false;
    }
    const auto rest = target.substr(module.size());
    return rest.empty() || rest.starts_with("::");
}

}  // namespace

Level threshold_for(std::string_view target)
{
    for (const auto module : kWarnOnlyTargets) {
        if (is_within_module(target, module)) {
            return Level::warn;
        }
    }
    return Level::info;
}

}  // namespace quillbird::logging
