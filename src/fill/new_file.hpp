// Files the program writes for the user: written whole under a temporary name in the target folder, then moved
// into place without ever replacing what is there. linux_new_file.cpp and windows_new_file.cpp hold the calls.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace quillbird::fill {

// A file created exclusively in a folder under a hidden temporary name; removed when dropped unless published.
class TempFile
{
public:
    static std::expected<TempFile, std::error_code> create_in(const std::filesystem::path& folder);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Writes every byte, flushes it to the disk and closes the file.
    std::expected<void, std::error_code> write_all(std::string_view bytes);

    // Gives the written file the target's name unless something exists there: false when the name is taken.
    std::expected<bool, std::error_code> publish_no_replace(const std::filesystem::path& target);

    const std::filesystem::path& path() const { return path_; }

private:
    TempFile(std::filesystem::path path, std::intptr_t handle);

    std::filesystem::path path_;
    std::intptr_t handle_;  // the OS file handle; -1 once closed
    bool published_ = false;
};

// Saves `bytes` as a new file at the first name `next_name` offers that is free when the file is moved there
// (a name taken meanwhile makes it ask again); returns the path written. Nothing partial stays on failure.
std::expected<std::filesystem::path, std::error_code> save_new_file(
    const std::filesystem::path& folder,
    std::string_view bytes,
    const std::function<std::filesystem::path()>& next_name);

// The length the file system reports for the entry (a folder's own figure included), following links.
std::optional<std::uint64_t> reported_size(const std::filesystem::path& path);

}  // namespace quillbird::fill
