// Its target defines these for <windows.h> (src/store/CMakeLists.txt). Checked before any include, because some C++
// library headers define NOMINMAX themselves.
#if !defined(NOMINMAX) || !defined(WIN32_LEAN_AND_MEAN)
#    error "built without NOMINMAX and WIN32_LEAN_AND_MEAN"
#endif

#include "store/atomic_file.hpp"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

// Unchecked: `finish` has flushed the file, which reports a deferred write error.
void close_handle(std::intptr_t& handle)
{
    if (handle != -1) {
        ::CloseHandle(as_handle(std::exchange(handle, -1)));
    }
}

// Moved through its own handle: a move by name would need the file shared for deletion, and a sweep could then
// delete it. Returns the Windows error, ERROR_SUCCESS once moved.
DWORD move_open_file(HANDLE file, const std::filesystem::path& target, bool replace)
{
    std::error_code error;
    const std::wstring name = std::filesystem::absolute(target, error).native();
    if (error) {
        return static_cast<DWORD>(error.value());
    }
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    if (!::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        return ::GetLastError();
    }
    return ERROR_SUCCESS;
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
    close_handle(handle_);
    if (!published_) {
        ::DeleteFileW(path_.c_str());
    }
}

void TempFile::let_go_in_place(const std::filesystem::path& /*target*/)
{
    published_ = true;
    close_handle(handle_);
}

// CREATE_NEW fails when the name exists, so the file is ours alone; opened unshared, no one else can open or delete
// it until it is closed, which it is once in place. DELETE access lets it be moved through its handle. It inherits
// the folder's access list: under the user's profile that is the user (with SYSTEM and the administrators) only,
// which is what owner-only needs.
std::expected<TempFile, std::error_code> TempFile::create_in(const std::filesystem::path& folder, bool /*owner_only*/)
{
    const auto base = folder.empty() ? std::filesystem::path(".") : folder;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto path = base / temp_file_name(random_number());
        const HANDLE file =
            ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// The file stays open, and so unshared, until it is in place.
std::expected<void, std::error_code> TempFile::finish()
{
    if (!::FlushFileBuffers(as_handle(handle_))) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<bool, std::error_code> TempFile::publish_no_replace(const std::filesystem::path& target)
{
    const DWORD code = move_open_file(as_handle(handle_), target, false);
    if (code == ERROR_SUCCESS) {
        let_go_in_place(target);
        return true;
    }
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return false;
    }
    return std::unexpected(error_from(code));
}

std::expected<void, std::error_code> TempFile::publish_replacing(const std::filesystem::path& target)
{
    if (const DWORD code = move_open_file(as_handle(handle_), target, true); code != ERROR_SUCCESS) {
        return std::unexpected(error_from(code));
    }
    let_go_in_place(target);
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
