#include "store/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <utility>

namespace quillbird::store {
namespace {

constexpr int kNameAttempts = 16;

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

private:
    int fd_;
};

std::mt19937_64 seeded_engine()
{
    try {
        return std::mt19937_64(std::random_device()());
    } catch (const std::exception&) {
        // The name only needs to differ from its neighbours; O_EXCL guards the rest.
        return std::mt19937_64(static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(::time(nullptr)));
    }
}

// Unchecked: `finish` has flushed the file, which reports a deferred write error.
void close_handle(std::intptr_t& handle)
{
    if (handle >= 0) {
        ::close(static_cast<int>(std::exchange(handle, -1)));
    }
}

// Locks a file just created at `path`. A sweep of another instance may have taken it between the open and the
// lock: then the sweep holds it, or the name no longer leads to it.
bool lock_while_named(int fd, const std::filesystem::path& path)
{
    // Where the file system has no such locks, a sweep cannot lock the file either, and passes over it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return false;
    }
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

// link() refuses an existing target; used where the file system lacks RENAME_NOREPLACE.
std::expected<bool, std::error_code> link_no_replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        return std::unexpected(last_error());
    }
    ::unlink(from.c_str());
    return true;
}

// A move is durable only once the folder's entry is on the disk; a failure here loses nothing.
void sync_folder(const std::filesystem::path& folder)
{
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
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

}  // namespace

TempFile::TempFile(std::filesystem::path path, std::intptr_t handle)
    : path_(std::move(path))
    , handle_(handle)
{}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_))
    , handle_(std::exchange(other.handle_, -1))
    , published_(std::exchange(other.published_, true))
{}

TempFile::~TempFile()
{
    close_handle(handle_);
    if (!published_) {
        ::unlink(path_.c_str());
    }
}

void TempFile::let_go_in_place(const std::filesystem::path& target)
{
    published_ = true;
    close_handle(handle_);
    sync_folder(target.parent_path());
}

std::expected<TempFile, std::error_code> TempFile::create_in(const std::filesystem::path& folder, bool owner_only)
{
    auto engine = seeded_engine();
    const auto base = folder.empty() ? std::filesystem::path(".") : folder;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto path = base / temp_file_name(engine());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
        if (fd >= 0) {
            // The lock goes with the last close of the file or the end of the process.
            TempFile file(std::move(path), fd);
            if (lock_while_named(fd, file.path())) {
                return file;
            }
            continue;  // a sweep took it first: dropped, and another name tried
        }
        if (errno != EEXIST) {
            return std::unexpected(last_error());
        }
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<void, std::error_code> TempFile::write_all(std::string_view bytes)
{
    if (auto written = append(bytes); !written) {
        return written;
    }
    return finish();
}

std::expected<void, std::error_code> TempFile::append(std::string_view bytes)
{
    const int fd = static_cast<int>(handle_);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The file stays open, and so locked, until it is in place.
std::expected<void, std::error_code> TempFile::finish()
{
    if (::fsync(static_cast<int>(handle_)) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<bool, std::error_code> TempFile::publish_no_replace(const std::filesystem::path& target)
{
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        let_go_in_place(target);
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return std::unexpected(last_error());
    }
    auto linked = link_no_replace(path_, target);
    if (linked && *linked) {
        let_go_in_place(target);
    }
    return linked;
}

std::expected<void, std::error_code> TempFile::publish_replacing(const std::filesystem::path& target)
{
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        return std::unexpected(last_error());
    }
    let_go_in_place(target);
    return {};
}

void remove_abandoned_temp_file(const std::filesystem::path& path)
{
    // Looked at before it is opened, so a device or a pipe is never opened.
    struct stat named = {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) {
        return;
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != named.st_dev
        || opened.st_ino != named.st_ino) {
        return;
    }
    // A writer's lock refuses this one; shared, as a file opened for reading may only share a lock on some network
    // file systems.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
        return;
    }
    ::unlink(path.c_str());
}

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

}  // namespace quillbird::store
