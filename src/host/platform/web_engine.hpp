#pragma once

namespace quillbird::host::platform {

// Settles how the web engine draws, for every window the program opens. First thing in the process: before any
// thread starts.
void prepare_web_engine();

}  // namespace quillbird::host::platform
