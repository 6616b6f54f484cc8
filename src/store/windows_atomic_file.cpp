#include "store/atomic_file.hpp"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quillbird::store {
namespace {

constexpr int kNameAttempts = 16;

std::error_code error_from(DWORD code)
{
    return {static_cast<int>(code), std::system_category()};
}

std::error_code last_error()
{
    return error_from(::GetLastError());
}

HANDLE as_handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::uint64_t random_number()
{
    std::uint64_t value = 0;
    ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof(value), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    return value ^ ::GetTickCount64();
}

// Closes now, so that a failing close (a deferred write error) is seen.
bool close_checked(std::intptr_t& handle)
{
    return ::CloseHandle(as_handle(std::exchange(handle, -1))) != 0;
}

class Handle
{
public:
    explicit Handle(HANDLE handle)
        : handle_(handle)
    {}

    ~Handle()
    {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }

    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

std::expected<std::string, std::error_code> read_all(HANDLE handle)
{
    std::string content;
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return std::unexpected(last_error());
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer.data(), got);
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
    if (handle_ != -1) {
        close_checked(handle_);
    }
    if (!published_) {
        ::DeleteFileW(path_.c_str());
    }
}

// CREATE_NEW fails when the name exists, so the file is ours alone. It inherits the folder's access list: under
// the user's profile that is the user (with SYSTEM and the administrators) only, which is what owner-only needs.
std::expected<TempFile, std::error_code> TempFile::create_in(const std::filesystem::path& folder, bool /*owner_only*/)
{
    const auto base = folder.empty() ? std::filesystem::path(".") : folder;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto path = base / temp_file_name(random_number());
        const HANDLE file =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return TempFile(std::move(path), reinterpret_cast<std::intptr_t>(file));
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            return std::unexpected(error_from(code));
        }
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// A writer opens its file without sharing it, so Windows refuses to delete one still open. A link is not ours.
void remove_abandoned_temp_file(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular && !error) {
        ::DeleteFileW(path.c_str());
    }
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
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (!::WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr)) {
            return std::unexpected(last_error());
        }
        bytes.remove_prefix(written);
    }
    return {};
}

std::expected<void, std::error_code> TempFile::finish()
{
    if (!::FlushFileBuffers(as_handle(handle_)) || !close_checked(handle_)) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<bool, std::error_code> TempFile::publish_no_replace(const std::filesystem::path& target)
{
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
    if (::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        published_ = true;
        return true;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return false;
    }
    return std::unexpected(error_from(code));
}

std::expected<void, std::error_code> TempFile::publish_replacing(const std::filesystem::path& target)
{
    if (!::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::unexpected(last_error());
    }
    published_ = true;
    return {};
}

std::expected<std::optional<std::string>, std::error_code> read_file_if_present(const std::filesystem::path& path)
{
    Handle file(::CreateFileW(path.c_str(),
                              GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return std::optional<std::string>();
        }
        return std::unexpected(error_from(code));
    }
    auto content = read_all(file.get());
    if (!content) {
        return std::unexpected(content.error());
    }
    return std::optional<std::string>(std::move(*content));
}

}  // namespace quillbird::store
