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
    // The shell answers once it has started the handler or failed to, so the report comes at once.
    void open_url(const std::string& url, OpenReport report) override
    {
        if (url.empty() || url.front() == '-') {
            report(fail(AppError::io_message("Refused to open an empty or option-like URL")));
            return;
        }
        report(shell_open(url));
    }

    void open_path(const std::string& path, OpenReport report) override { report(shell_open(path)); }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener()
{
    return std::make_unique<WindowsOpener>();
}

}  // namespace quillbird::oauth
