// Files written whole under a temporary name in their target folder and moved into place only when complete, so
// a reader sees the old bytes or the new ones, never a mix, and nothing partial stays on failure. The platform
// calls live in linux_atomic_file.cpp and windows_atomic_file.cpp; callers see std::error_code only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillbird::store {

// A file created exclusively in a folder under a hidden temporary name; removed when dropped unless published. It is
// held (locked, on Windows unshared) from its creation until it is in place or dropped, so a sweep for leftovers,
// of this process or another, passes over it.
class TempFile
{
public:
    // Owner-only files are readable by their owner alone; others get the usual permissions.
    static std::expected<TempFile, std::error_code> create_in(const std::filesystem::path& folder, bool owner_only);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Writes every byte and flushes it to the disk.
    std::expected<void, std::error_code> write_all(std::string_view bytes);

    // For a file written piece by piece: `append` each piece, then `finish` flushes it to the disk.
    std::expected<void, std::error_code> append(std::string_view bytes);
    std::expected<void, std::error_code> finish();

    // Gives the written file the target's name unless something exists there: false when the name is taken.
    std::expected<bool, std::error_code> publish_no_replace(const std::filesystem::path& target);

    // Gives the written file the target's name, replacing what is there.
    std::expected<void, std::error_code> publish_replacing(const std::filesystem::path& target);

    const std::filesystem::path& path() const { return path_; }

private:
    TempFile(std::filesystem::path path, std::intptr_t handle);

    // Once moved into place the file is no longer ours to remove, and no longer held.
    void let_go_in_place(const std::filesystem::path& target);

    std::filesystem::path path_;
    std::intptr_t handle_;  // the OS file handle; -1 once closed
    bool published_ = false;
};

// The file's bytes, or nothing when no file exists at the path (a missing folder counts as no file).
std::expected<std::optional<std::string>, std::error_code> read_file_if_present(const std::filesystem::path& path);

// The name of a temporary file: ".quillbird-<16 lower-case hex digits>.part".
std::string temp_file_name(std::uint64_t random);
bool is_temp_file_name(const std::filesystem::path& file_name);

// Removes the temporary files a process killed while writing left in the folder: entries with a temporary file's
// name that are plain files of this user (a link is neither followed nor removed) and that no writer holds. Safe
// beside writers of this process or another: each holds its file until it is in place.
void remove_leftover_temp_files(const std::filesystem::path& folder);

// The platform's part of the above: removes the one file when it is a plain file of this user that no writer holds.
void remove_abandoned_temp_file(const std::filesystem::path& path);

// Replaces the target with `content` through an owner-only temporary file in its folder. The folder must exist.
std::expected<void, std::error_code> replace_file_atomically(const std::filesystem::path& target,
                                                             std::string_view content);

}  // namespace quillbird::store
