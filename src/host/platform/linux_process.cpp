#include "config/child_environment.hpp"
#include "host/platform/process.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::host::platform {

void restart_process(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    // The fresh start sets up its own environment as this one did.
    config::ChildEnvironment environment;
    // Once an update replaced the program, /proc/self/exe names the old, deleted file and would start the old
    // version again: start what is at the program's path now.
    constexpr std::string_view kDeleted = " (deleted)";
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (!error && path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
        execve(path.c_str(), arguments.data(), environment.data());
    }
    execve("/proc/self/exe", arguments.data(), environment.data());
}

}  // namespace quillbird::host::platform
