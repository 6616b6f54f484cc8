// A polite request from outside to end the program (SIGTERM or SIGINT on Linux, console close on Windows).
#pragma once

namespace quillbird::host::platform {

void install_termination_request_handler();

// True once such a request arrived; read from the main thread, which then closes the windows.
bool termination_requested();

}  // namespace quillbird::host::platform
