#pragma once

#include <filesystem>
#include <string_view>

namespace quillbird::testing {

// A program or file the build puts beside the running test executable. Found from the executable's own path, so
// no compiled test names a folder of this clone and another clone reuses its objects from the compile cache.
inline std::filesystem::path beside_test_program(std::string_view name)
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

}  // namespace quillbird::testing
