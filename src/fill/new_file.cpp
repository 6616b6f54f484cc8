/*
 * Buffers appended bytes up to one block and writes full blocks to the temporary file. On publish
 * it flushes and finishes the file, then tries names until one move succeeds without replacing.
 */
#include "fill/new_file.hpp"

#include <system_error>
#include <utility>

namespace quillbird::fill {

NewFile::NewFile(store::TempFile temp)
    : temp_(std::move(temp))
{
    pending_.reserve(kWriteBlockBytes);
}

std::expected<NewFile, std::error_code> NewFile::create_in(const std::filesystem::path& folder)
{
    auto temp = store::TempFile::create_in(folder, false);
    if (!temp) {
        return std::unexpected(temp.error());
    }
    return NewFile(std::move(*temp));
}

std::expected<void, std::error_code> NewFile::append(std::string_view bytes)
{
    // With a 1 MiB block, 900 KiB pending plus a 200 KiB piece overflows: the 900 KiB are written
    // and the 200 KiB start a new buffer.
    if (pending_.size() + bytes.size() > kWriteBlockBytes) {
        if (auto written = write_pending(); !written) {
            return written;
        }
        // A piece of a block or more goes straight to the file, without a copy.
        if (bytes.size() >= kWriteBlockBytes) {
            return temp_.append(bytes);
        }
    }
    pending_.append(bytes);
    return {};
}

std::expected<void, std::error_code> NewFile::write_pending()
{
    auto written = temp_.append(pending_);
    // Cleared even when the write failed, so the failure is reported once and those bytes are not
    // written again.
    pending_.clear();
    return written;
}

std::expected<std::filesystem::path, std::error_code> NewFile::publish(
    const std::function<std::optional<std::filesystem::path>()>& next_name)
{
    if (auto written = write_pending(); !written) {
        return std::unexpected(written.error());
    }
    if (auto finished = temp_.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    while (auto target = next_name()) {
        // A false value means the name was taken at the moment of the move, so the loop asks for
        // another; an error ends publishing.
        auto published = temp_.publish_no_replace(*target);
        if (!published) {
            return std::unexpected(published.error());
        }
        if (*published) {
            return std::move(*target);
        }
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace quillbird::fill
