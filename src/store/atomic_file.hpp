// Whole-file reads and atomic replacement of small files. The platform calls live in linux_atomic_file.cpp and
// windows_atomic_file.cpp; callers see std::error_code only.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillbird::store {

// The file's bytes, or nothing when no file exists at the path (a missing folder counts as no file).
std::expected<std::optional<std::string>, std::error_code> read_file_if_present(const std::filesystem::path& path);

// Writes `content` to a temporary file created exclusively beside the target, flushes it to the disk and renames
// it over the target, so a reader sees the old bytes or the new ones, never a mix. The folder must exist. The
// written file is readable by its owner only. Nothing of the temporary file stays behind on failure.
std::expected<void, std::error_code> replace_file_atomically(const std::filesystem::path& target,
                                                             std::string_view content);

}  // namespace quillbird::store
