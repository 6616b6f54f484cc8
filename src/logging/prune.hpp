// Start-up clean-up of the log folder: log files untouched for 30 days go.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace quillbird::logging {

inline constexpr std::chrono::seconds kLogRetention{2'592'000};

// True when the part after the last dot is exactly "log"; a leading dot alone starts no extension.
bool has_log_extension(std::string_view file_name);

// Deletes the folder's own files with the extension "log" last written strictly before now minus 30 days,
// logging each removal or failure. A folder that cannot be listed is left alone without a word.
void prune_old_logs(const std::filesystem::path& dir, std::filesystem::file_time_type now);

void prune_old_logs(const std::filesystem::path& dir);

}  // namespace quillbird::logging
