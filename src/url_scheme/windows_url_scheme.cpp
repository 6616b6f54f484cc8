/*
 * Registers the scheme for the current user in the registry, pointing its open command at this
 * executable with the link as the argument. Failures end the work silently.
 */
#include "text/windows_utf16.hpp"
#include "url_scheme/url_scheme.hpp"

#include <windows.h>

#include <string>

namespace quillbird::url_scheme {

namespace {

void set_value(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The size is in bytes and includes the terminating null, as REG_SZ expects.
    RegSetValueExW(key,
                   name,
                   0,
                   REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

std::filesystem::path current_executable()
{
    wchar_t path[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return size == 0 ? std::filesystem::path() : std::filesystem::path(std::wstring(path, size));
}

// Per user, under HKCU\Software\Classes\<scheme>: no administrator rights needed.
void register_url_scheme(std::string_view scheme,
                         std::string_view /*identifier*/,
                         const std::filesystem::path& executable,
                         const config::EnvReader& /*env*/)
{
    const std::wstring base = L"Software\\Classes\\" + text::widen(scheme);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)
        != ERROR_SUCCESS) {
        return;
    }
    // The default value "URL:<scheme>" and an empty "URL Protocol" value mark the key as a URL
    // protocol for Windows.
    set_value(key, nullptr, L"URL:" + text::widen(scheme));
    set_value(key, L"URL Protocol", L"");
    // The first key is closed before the same variable takes the command key's handle.
    RegCloseKey(key);
    const std::wstring command_key = base + L"\\shell\\open\\command";
    if (RegCreateKeyExW(HKEY_CURRENT_USER, command_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)
        != ERROR_SUCCESS) {
        return;
    }
    // "%1" is quoted so that a link containing spaces arrives as a single argument.
    set_value(key, nullptr, L"\"" + executable.wstring() + L"\" \"%1\"");
    RegCloseKey(key);
}

}  // namespace quillbird::url_scheme
