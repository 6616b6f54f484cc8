/*
 * Runs the body on a Win32 thread with the requested stack and waits for it to end; the name goes
 * unused here.
 */
#include "host/platform/stack_thread.hpp"

#include <windows.h>

namespace quillbird::host::platform {

namespace {

DWORD WINAPI thread_main(LPVOID raw)
{
    (*static_cast<std::function<void()>*>(raw))();
    return 0;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(const std::string& /*name*/,
                                                          std::size_t stack_bytes,
                                                          std::function<void()> body)
{
    // The size is a reservation, not a commit; the address of `body` stays valid because the wait
    // below outlasts the thread.
    HANDLE thread = CreateThread(nullptr, stack_bytes, &thread_main, &body, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        return std::unexpected("CreateThread failed with error " + std::to_string(GetLastError()));
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

}  // namespace quillbird::host::platform
