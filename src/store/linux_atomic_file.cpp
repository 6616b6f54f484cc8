#include "store/atomic_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quillbird::store {
namespace {

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {}

    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

    bool valid() const { return fd_ >= 0; }

    // Closes now, so that a failing close (a deferred write error) is seen.
    std::expected<void, std::error_code> close()
    {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) {
            return std::unexpected(last_error());
        }
        return {};
    }

private:
    int fd_;
};

// A temporary file that is removed when it goes, unless it was renamed into place.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::string path)
        : path_(std::move(path))
    {}

    ~TemporaryFile()
    {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

    void keep() { path_.clear(); }

private:
    std::string path_;
};

std::expected<void, std::error_code> write_all(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<std::string, std::error_code> read_all(int fd)
{
    std::string content;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string temporary_pattern(const std::filesystem::path& target)
{
    const auto name = "." + target.filename().string() + ".XXXXXX";
    return (target.parent_path() / name).string();
}

// The rename is durable only once the folder's entry is on the disk; a failure here loses nothing.
void sync_folder(const std::filesystem::path& folder)
{
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

}  // namespace

std::expected<std::optional<std::string>, std::error_code> read_file_if_present(const std::filesystem::path& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::optional<std::string>();
        }
        return std::unexpected(last_error());
    }
    auto content = read_all(fd.get());
    if (!content) {
        return std::unexpected(content.error());
    }
    return std::optional<std::string>(std::move(*content));
}

std::expected<void, std::error_code> replace_file_atomically(const std::filesystem::path& target,
                                                             std::string_view content)
{
    std::string pattern = temporary_pattern(target);
    // mkostemp creates the file with O_EXCL and mode 0600.
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid()) {
        return std::unexpected(last_error());
    }
    TemporaryFile temporary(pattern);
    if (auto written = write_all(fd.get(), content); !written) {
        return written;
    }
    if (::fsync(fd.get()) != 0) {
        return std::unexpected(last_error());
    }
    if (auto closed = fd.close(); !closed) {
        return closed;
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        return std::unexpected(last_error());
    }
    temporary.keep();
    sync_folder(target.parent_path());
    return {};
}

}  // namespace quillbird::store
