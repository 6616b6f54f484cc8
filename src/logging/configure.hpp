// Installs the process's outputs: the log file first, then standard output. The host adds the
// web-view output afterwards through add_sink.
#pragma once

#include "error/app_error.hpp"
#include "logging/dated_file_sink.hpp"

#include <cstddef>
#include <filesystem>

namespace quillbird::logging {

struct LogConfig
{
    std::filesystem::path log_dir;
    bool to_stdout = true;
    std::size_t max_file_size = 5'000'000;
    WallClock clock;  // empty: the system clock
};

// Replaces the outputs a previous call installed. Fails when the log folder or app.log cannot be opened.
Result<void> configure(const LogConfig& config);

// Removes the outputs configure installed and closes the log file; outputs added with add_sink stay.
void shutdown();

}  // namespace quillbird::logging
