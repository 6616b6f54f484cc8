// Windows: the update is the installer itself, started in passive mode; it replaces the application once the
// application has ended, and starts it again.
#include "updater/install.hpp"
#include "updater/windows_command_line.hpp"

#include <windows.h>

#include <fmt/format.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>

namespace quillbird::updater {

namespace {

std::unexpected<std::string> refuse(std::string why)
{
    return std::unexpected(std::move(why));
}

std::wstring wide(std::string_view text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string narrow(std::wstring_view text)
{
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr, nullptr);
    return result;
}

// The application's own arguments, without the program.
std::vector<std::string> current_arguments()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        result.push_back(narrow(arguments[i]));
    }
    LocalFree(arguments);
    return result;
}

class StartingRunner final : public InstallRunner
{
public:
    Checked<InstallOutcome> run(const std::vector<std::string>& command) override
    {
        const auto program = wide(command.front());
        auto line = wide(windows_command_line(command));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(
                program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            return refuse(fmt::format("the installer could not be started (error {})", GetLastError()));
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return InstallOutcome::HandedOver;
    }
};

}  // namespace

Checked<PrivateFile> PrivateFile::write(std::string_view file_name, std::string_view bytes)
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        return refuse("no temporary folder");
    }
    GUID id{};
    if (CoCreateGuid(&id) != S_OK) {
        return refuse("no unique name for the update folder");
    }
    wchar_t name[40];
    StringFromGUID2(id, name, 40);
    const std::filesystem::path folder = std::filesystem::path(temp) / (std::wstring(L"quillbird-update-") + name);
    // A new folder inherits the user's own temporary folder's access, which is private to the user.
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        return refuse(fmt::format("the update folder could not be created (error {})", GetLastError()));
    }
    PrivateFile file(folder, folder / wide(file_name));
    HANDLE handle =
        CreateFileW(file.path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return refuse(fmt::format("the installer could not be created (error {})", GetLastError()));
    }
    bool written = true;
    while (written && !bytes.empty()) {
        DWORD count = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        written = WriteFile(handle, bytes.data(), chunk, &count, nullptr) && count > 0;
        bytes.remove_prefix(count);
    }
    written = written && FlushFileBuffers(handle);
    CloseHandle(handle);
    if (!written) {
        return refuse("the installer could not be written");
    }
    return file;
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
    return passive_installer_command(narrow(installer.wstring()), current_arguments());
}

std::unique_ptr<InstallRunner> system_install_runner()
{
    return std::make_unique<StartingRunner>();
}

}  // namespace quillbird::updater
