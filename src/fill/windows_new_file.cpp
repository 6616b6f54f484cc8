#include "fill/new_file.hpp"

#include <windows.h>

#include <bcrypt.h>
#include <fmt/format.h>

#include <algorithm>

namespace quillbird::fill {
namespace {

constexpr int kNameAttempts = 16;

std::error_code last_error()
{
    return {static_cast<int>(::GetLastError()), std::system_category()};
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

bool close_checked(std::intptr_t& handle)
{
    const HANDLE file = as_handle(handle);
    handle = -1;
    return ::CloseHandle(file) != 0;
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
    if (handle_ != -1) {
        close_checked(handle_);
    }
    if (!published_) {
        ::DeleteFileW(path_.c_str());
    }
}

std::expected<TempFile, std::error_code> TempFile::create_in(const std::filesystem::path& folder)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto path = folder / fmt::format(".quillbird-{:016x}.part", random_number());
        const HANDLE file =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return TempFile(std::move(path), reinterpret_cast<std::intptr_t>(file));
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            return std::unexpected(last_error());
        }
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<void, std::error_code> TempFile::write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (!::WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr)) {
            return std::unexpected(last_error());
        }
        bytes.remove_prefix(written);
    }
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
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
}

std::optional<std::uint64_t> reported_size(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace quillbird::fill
