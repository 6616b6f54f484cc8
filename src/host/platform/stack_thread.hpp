// Runs a function on a new thread with a stack of the given size and waits for it.
#pragma once

#include "error/app_error.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace quillbird::host::platform {

// Fails only when the thread cannot be started; `body` runs to its end before this returns.
std::expected<void, std::string> run_on_thread_with_stack(const std::string& name,
                                                          std::size_t stack_bytes,
                                                          std::function<void()> body);

}  // namespace quillbird::host::platform
