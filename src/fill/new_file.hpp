// Files the program writes for the user: written whole under a temporary name in the target folder, then moved
// into place without ever replacing what is there.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace quillbird::fill {

// Saves `bytes` as a new file at the first name `next_name` offers that is free when the file is moved there
// (a name taken meanwhile makes it ask again); returns the path written. Nothing partial stays on failure.
std::expected<std::filesystem::path, std::error_code> save_new_file(
    const std::filesystem::path& folder,
    std::string_view bytes,
    const std::function<std::filesystem::path()>& next_name);

// The length the file system reports for the entry (a folder's own figure included), following links.
std::optional<std::uint64_t> reported_size(const std::filesystem::path& path);

}  // namespace quillbird::fill
