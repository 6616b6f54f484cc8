/*
 * Converts a moment to local calendar time; a failed conversion yields the zero calendar time
 * instead of throwing.
 */
#include "logging/local_time.hpp"

#include <fmt/chrono.h>

namespace quillbird::logging {

std::tm local_time(std::chrono::system_clock::time_point when)
{
    try {
        return fmt::localtime(std::chrono::system_clock::to_time_t(when));
    } catch (const fmt::format_error&) {
        return std::tm{};
    }
}

}  // namespace quillbird::logging
