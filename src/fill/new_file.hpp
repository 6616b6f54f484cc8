// Files the program writes for the user: written under a temporary name in the target folder, then moved into
// place without ever replacing what is there.
#pragma once

#include "store/atomic_file.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillbird::fill {

// A new file written piece by piece as its bytes arrive. Until it is published it lies under a hidden temporary
// name in its folder; dropped unpublished, it is removed, so nothing partial stays. The pieces are gathered and
// written in blocks: an HTTP body arrives in pieces of a few KiB, and a system call for each costs a fast download
// a good part of its speed.
class NewFile
{
public:
    // At most this much waits in memory for its write.
    static constexpr std::size_t kWriteBlockBytes = std::size_t{1} << 20;

    static std::expected<NewFile, std::error_code> create_in(const std::filesystem::path& folder);

    // A failure to write may be reported by a later append or by publish.
    std::expected<void, std::error_code> append(std::string_view bytes);

    // Flushes the file, then moves it to the first name `next_name` offers that is free at the moment of the move
    // (a name taken meanwhile makes it ask again). Returns the path written; "file exists" once `next_name` offers
    // nothing more.
    std::expected<std::filesystem::path, std::error_code> publish(
        const std::function<std::optional<std::filesystem::path>()>& next_name);

private:
    explicit NewFile(store::TempFile temp);

    std::expected<void, std::error_code> write_pending();

    store::TempFile temp_;
    std::string pending_;  // bytes appended but not yet written
};

// The length the file system reports for the entry (a folder's own figure included), following links.
std::optional<std::uint64_t> reported_size(const std::filesystem::path& path);

}  // namespace quillbird::fill
