#include "oauth/opener.hpp"
#include "text/windows_utf16.hpp"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace quillbird::oauth {

namespace {

// The shell's "open" verb: the default browser for a URL, the default application for a file. No command line
// is built, so nothing in the target can run as a command.
Result<void> shell_open(const std::string& target)
{
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", text::widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        return fail(AppError::io_message("Could not open " + target));
    }
    return {};
}

class WindowsOpener final : public Opener
{
public:
    Result<void> open_url(const std::string& url) override
    {
        if (url.empty() || url.front() == '-') {
            return fail(AppError::io_message("Refused to open an empty or option-like URL"));
        }
        return shell_open(url);
    }

    Result<void> open_path(const std::string& path) override { return shell_open(path); }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener()
{
    return std::make_unique<WindowsOpener>();
}

}  // namespace quillbird::oauth
