#pragma once

#include <chrono>
#include <ctime>

namespace quillbird::logging {

// The local calendar time of a moment; the zero calendar time if the system cannot convert it.
std::tm local_time(std::chrono::system_clock::time_point when);

}  // namespace quillbird::logging
