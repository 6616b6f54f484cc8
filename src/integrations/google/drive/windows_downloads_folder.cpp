/*
 * Asks the Windows shell for the user's Downloads known folder and returns it only if it exists as
 * a directory. Otherwise it returns nothing. The `env` reader is not used on this platform.
 */
#include "integrations/google/drive/downloads_folder.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace quillbird::integrations::google::drive {
namespace {

// The buffer the shell allocates for a known folder's path.
class ShellPath
{
public:
    ShellPath() = default;

    // Frees whatever the shell wrote into `path_`. CoTaskMemFree ignores a null pointer, so an
    // object whose out() was never filled is freed harmlessly.
    ~ShellPath() { ::CoTaskMemFree(path_); }

    // Copying is removed so exactly one object owns the buffer and frees it once.
    ShellPath(const ShellPath&) = delete;
    ShellPath& operator=(const ShellPath&) = delete;

    PWSTR* out() { return &path_; }

    PCWSTR get() const { return path_; }

private:
    PWSTR path_ = nullptr;
};

}  // namespace

std::optional<std::filesystem::path> find_downloads_folder(const config::EnvReader& /*env*/)
{
    ShellPath path;
    // A failed call or a null path both mean no folder. The buffer is still released by the
    // destructor when `path` leaves scope.
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, path.out())) || path.get() == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path folder(path.get());
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; either case reads
    // as not a directory and yields nullopt.
    if (!std::filesystem::is_directory(folder, error)) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace quillbird::integrations::google::drive
