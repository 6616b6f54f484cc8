/*
 * Reads an entry's size with stat, which follows links; any stat failure gives nothing.
 */
#include "fill/new_file.hpp"

#include <sys/stat.h>

namespace quillbird::fill {

std::optional<std::uint64_t> reported_size(const std::filesystem::path& path)
{
    struct stat info
    {};

    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace quillbird::fill
