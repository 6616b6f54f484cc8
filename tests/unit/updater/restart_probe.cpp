// Stands in for the program during an update: replaces its own file with the "new version" (a script that prints
// "new version"), then restarts as the process plugin does. If the old image comes back, it says so.
//   restart_probe <marker file>
#include "host/platform/process.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    const std::filesystem::path marker = argv[1];
    if (std::filesystem::exists(marker)) {
        std::puts("old version");
        return 1;
    }
    std::ofstream(marker) << "replaced\n";
    const std::filesystem::path self = argv[0];
    std::filesystem::remove(self);
    std::ofstream(self) << "#!/bin/sh\necho new version\n";
    std::filesystem::permissions(self, std::filesystem::perms::owner_all);
    quillbird::host::platform::restart_process(argc, argv);
    std::puts("restart failed");
    return 2;
}
