#include "fill/new_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace quillbird::fill {
namespace {

constexpr int kNameAttempts = 16;

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

std::filesystem::path temp_name_in(const std::filesystem::path& folder, std::mt19937_64& engine)
{
    return folder / fmt::format(".quillbird-{:016x}.part", engine());
}

std::mt19937_64 seeded_engine()
{
    try {
        return std::mt19937_64(std::random_device()());
    } catch (const std::exception&) {
        // The name only needs to differ from its neighbours; O_EXCL guards the rest.
        return std::mt19937_64(static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(::time(nullptr)));
    }
}

bool close_checked(std::intptr_t& handle)
{
    const int fd = static_cast<int>(handle);
    handle = -1;
    return ::close(fd) == 0;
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

}  // namespace

TempFile::TempFile(std::filesystem::path path, std::intptr_t handle)
    : path_(std::move(path))
    , handle_(handle)
{}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_))
    , handle_(other.handle_)
    , published_(other.published_)
{
    other.handle_ = -1;
    other.published_ = true;
}

TempFile::~TempFile()
{
    if (handle_ >= 0) {
        close_checked(handle_);
    }
    if (!published_) {
        ::unlink(path_.c_str());
    }
}

std::expected<TempFile, std::error_code> TempFile::create_in(const std::filesystem::path& folder)
{
    auto engine = seeded_engine();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto path = temp_name_in(folder, engine);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return TempFile(std::move(path), fd);
        }
        if (errno != EEXIST) {
            return std::unexpected(last_error());
        }
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<void, std::error_code> TempFile::write_all(std::string_view bytes)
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
    if (::fsync(fd) != 0) {
        return std::unexpected(last_error());
    }
    if (!close_checked(handle_)) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<bool, std::error_code> TempFile::publish_no_replace(const std::filesystem::path& target)
{
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        published_ = true;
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
        published_ = true;
    }
    return linked;
}

std::optional<std::uint64_t> reported_size(const std::filesystem::path& path)
{
    struct stat info
    {};

    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace quillbird::fill
