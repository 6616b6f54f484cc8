// A restart after an update starts the version the update installed, not the replaced file still running.
#include "support/beside_test_program.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(RestartAfterUpdate, StartsTheProgramNowAtItsPath)
{
    quillbird::testing::TempDir dir;
    const auto program = dir.path() / "quillbird-desktop";
    std::filesystem::copy_file(quillbird::testing::beside_test_program("restart_probe"), program);
    const std::string command = program.string() + " " + (dir.path() / "marker").string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 128> buffer{};
    std::string output;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output += buffer.data();
    }
    ::pclose(pipe);
    EXPECT_EQ(output, "new version\n");
}

}  // namespace
