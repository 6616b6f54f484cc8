/*
 * Sets a flag when the console sends Ctrl+C, Ctrl+Break or a close, for the main thread to poll.
 */
#include "host/platform/termination.hpp"

#include <windows.h>

#include <atomic>

namespace quillbird::host::platform {

namespace {

std::atomic<bool> requested{false};

BOOL WINAPI on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_CLOSE_EVENT || event == CTRL_BREAK_EVENT) {
        requested.store(true);
        // Returning TRUE keeps the default handler, which would end the process at once, from
        // running.
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void install_termination_request_handler()
{
    SetConsoleCtrlHandler(&on_console_event, TRUE);
}

bool termination_requested()
{
    return requested.load();
}

}  // namespace quillbird::host::platform
