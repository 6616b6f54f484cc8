#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace quillbird::config {

// Sets a variable that this process's own libraries read, unless the user set it already. Only before any thread
// starts: the environment is not safe to change while another thread may read it.
void set_for_this_process(const char* name, const char* value);

// The environment for a program this process starts: its own as it was given, without what it set for itself.
class ChildEnvironment
{
public:
    ChildEnvironment();

    // Null-terminated, as posix_spawn and execve take it; valid while this object lives.
    char** data() { return entries_.data(); }

private:
    std::vector<char*> entries_;
};

// Starts `command` (its program looked up on PATH) with the child environment: the new process, or the error
// number of the failed start.
std::expected<pid_t, int> start_program(const std::vector<std::string>& command);

}  // namespace quillbird::config
