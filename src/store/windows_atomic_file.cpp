#include "store/atomic_file.hpp"

#include <windows.h>

#include <atomic>
#include <string>
#include <utility>

namespace quillbird::store {
namespace {

constexpr int kNameAttempts = 100;
constexpr DWORD kChunk = 1 << 20;

std::error_code error_from(DWORD code)
{
    return {static_cast<int>(code), std::system_category()};
}

std::error_code last_error()
{
    return error_from(::GetLastError());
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

    std::expected<void, std::error_code> close()
    {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        if (!::CloseHandle(handle)) {
            return std::unexpected(last_error());
        }
        return {};
    }

private:
    HANDLE handle_;
};

// A temporary file that is deleted when it goes, unless it was moved into place.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::wstring path)
        : path_(std::move(path))
    {}

    ~TemporaryFile()
    {
        if (!path_.empty()) {
            ::DeleteFileW(path_.c_str());
        }
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::wstring& path() const { return path_; }

    void keep() { path_.clear(); }

private:
    std::wstring path_;
};

std::wstring temporary_name(const std::filesystem::path& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const auto suffix = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64()) + L"-"
                        + std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(attempt);
    const auto name = L"." + target.filename().wstring() + L"." + suffix + L".tmp";
    return (target.parent_path() / name).wstring();
}

// CREATE_NEW fails when the name exists, so the file is ours alone. It inherits the folder's access list: under
// the user's profile that is the user (with SYSTEM and the administrators) only.
std::expected<std::pair<HANDLE, std::wstring>, std::error_code> create_temporary(const std::filesystem::path& target)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto name = temporary_name(target, static_cast<unsigned>(attempt));
        const HANDLE handle =
            ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return std::pair{handle, std::move(name)};
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            return std::unexpected(error_from(code));
        }
    }
    return std::unexpected(error_from(ERROR_FILE_EXISTS));
}

std::expected<void, std::error_code> write_all(HANDLE handle, std::string_view content)
{
    while (!content.empty()) {
        const DWORD chunk = content.size() < kChunk ? static_cast<DWORD>(content.size()) : kChunk;
        DWORD written = 0;
        if (!::WriteFile(handle, content.data(), chunk, &written, nullptr)) {
            return std::unexpected(last_error());
        }
        content.remove_prefix(written);
    }
    return {};
}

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

std::expected<void, std::error_code> replace_file_atomically(const std::filesystem::path& target,
                                                             std::string_view content)
{
    auto created = create_temporary(target);
    if (!created) {
        return std::unexpected(created.error());
    }
    Handle file(created->first);
    TemporaryFile temporary(std::move(created->second));
    if (auto written = write_all(file.get(), content); !written) {
        return written;
    }
    if (!::FlushFileBuffers(file.get())) {
        return std::unexpected(last_error());
    }
    if (auto closed = file.close(); !closed) {
        return closed;
    }
    if (!::MoveFileExW(temporary.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::unexpected(last_error());
    }
    temporary.keep();
    return {};
}

}  // namespace quillbird::store
