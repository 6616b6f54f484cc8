#include "host/platform/process.hpp"

#include <windows.h>

#include <cstdlib>

namespace quillbird::host::platform {

// Windows has no exec: start the program anew with the same command line, then end this process.
void restart_process(int /*argc*/, char** /*argv*/)
{
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) {
        return;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(path, GetCommandLineW(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        std::exit(0);
    }
}

}  // namespace quillbird::host::platform
