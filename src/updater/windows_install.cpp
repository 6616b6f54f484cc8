// Windows: the update is the installer itself, started in passive mode; it replaces the application once the
// application has ended, and starts it again.
#include "text/windows_utf16.hpp"
#include "updater/install.hpp"
#include "updater/refusal.hpp"
#include "updater/windows_command_line.hpp"

#include <windows.h>

#include <fmt/format.h>
#include <objbase.h>
#include <shellapi.h>

namespace quillbird::updater {

namespace {

// The application's own arguments, without the program.
std::vector<std::string> current_arguments()
{
    int count = 0;
    // Index 0 is the program and is skipped. A null result from CommandLineToArgvW gives an empty
    // list.
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        result.push_back(text::narrow(arguments[i]));
    }
    LocalFree(arguments);
    return result;
}

class StartingRunner final : public InstallRunner
{
public:
    Checked<InstallOutcome> run(const std::vector<std::string>& command) override
    {
        // The first element is the program; install_command always puts the installer first.
        const auto program = text::widen(command.front());
        // CreateProcessW needs a writable command-line buffer, hence data() on a local copy.
        auto line = text::widen(windows_command_line(command));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(
                program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            return refuse(fmt::format("the installer could not be started (error {})", GetLastError()));
        }
        // The handles are closed without waiting. The installer runs on its own, and the caller is
        // told the application is HandedOver.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return InstallOutcome::HandedOver;
    }
};

}  // namespace

Checked<std::filesystem::path> PrivateFile::make_folder()
{
    wchar_t temp[MAX_PATH + 1];
    // The return is the required size when the buffer is too small, so anything above MAX_PATH
    // means no usable path.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        return refuse("no temporary folder");
    }
    GUID id{};
    if (CoCreateGuid(&id) != S_OK) {
        return refuse("no unique name for the update folder");
    }
    // A GUID in its braced text form is 38 characters plus the terminator, which fits in 40.
    wchar_t name[40];
    StringFromGUID2(id, name, 40);
    std::filesystem::path folder = std::filesystem::path(temp) / (std::wstring(L"quillbird-update-") + name);
    // A new folder inherits the user's own temporary folder's access, which is private to the user.
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        return refuse(fmt::format("the update folder could not be created (error {})", GetLastError()));
    }
    return folder;
}

std::string_view installer_kind()
{
    return "nsis";
}

std::string_view os_name()
{
    return "windows";
}

std::string installer_file_name(std::string_view version)
{
    return fmt::format("quillbird-desktop-{}-setup.exe", version);
}

std::vector<std::string> install_command(const std::filesystem::path& installer)
{
    // The application's current arguments follow "/ARGS" in the installer's command.
    return passive_installer_command(text::narrow(installer.c_str()), current_arguments());
}

std::unique_ptr<InstallRunner> system_install_runner()
{
    return std::make_unique<StartingRunner>();
}

}  // namespace quillbird::updater
