#include "host/platform/process.hpp"

#include <unistd.h>

#include <vector>

namespace quillbird::host::platform {

void restart_process(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    execv("/proc/self/exe", arguments.data());
}

}  // namespace quillbird::host::platform
