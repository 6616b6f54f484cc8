#pragma once

namespace quillbird::host::platform {

// Replaces this process with a fresh start of the same program and arguments. Returns only on failure.
void restart_process(int argc, char** argv);

}  // namespace quillbird::host::platform
