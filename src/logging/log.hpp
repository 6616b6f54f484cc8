// The process-wide logging facade. Records carry a target (a module path such as
// "quillbird_desktop_lib::api::retry"); every output writes "[date][time][LEVEL][target] message".
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string_view>
#include <utility>

namespace quillbird::logging {

namespace target {
inline constexpr std::string_view kApp = "quillbird_desktop_lib";
inline constexpr std::string_view kError = "quillbird_desktop_lib::error";
inline constexpr std::string_view kLogging = "quillbird_desktop_lib::logging";

// The chatty layers below the program, held to Warn and above (see threshold_for).
inline constexpr std::string_view kHttpClient = "http_client";
inline constexpr std::string_view kHttpProtocol = "http_protocol";
inline constexpr std::string_view kWebSocket = "websocket";
inline constexpr std::string_view kHost = "host";
}  // namespace target

using Level = spdlog::level::level_enum;

// The level a target is held to: Info, or Warn for the chatty libraries' targets.
Level threshold_for(std::string_view target);

// The logger of a target, created on first use with the shared outputs and the target's threshold.
spdlog::logger& logger(std::string_view target);

// True when a record of this level and target would be written.
bool enabled(std::string_view target, Level level);

template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args)
{
    logger(target).debug(format, std::forward<Args>(args)...);
}

template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args)
{
    logger(target).info(format, std::forward<Args>(args)...);
}

template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args)
{
    logger(target).warn(format, std::forward<Args>(args)...);
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args)
{
    logger(target).error(format, std::forward<Args>(args)...);
}

// Adds an output to every logger, present and future; the record format is applied to it.
void add_sink(spdlog::sink_ptr sink);
void remove_sink(const spdlog::sink_ptr& sink);

}  // namespace quillbird::logging
