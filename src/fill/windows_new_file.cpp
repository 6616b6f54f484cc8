// Its target defines these for <windows.h> (src/fill/CMakeLists.txt). Checked before any include, because some C++
// library headers define NOMINMAX themselves.
#if !defined(NOMINMAX) || !defined(WIN32_LEAN_AND_MEAN)
#    error "built without NOMINMAX and WIN32_LEAN_AND_MEAN"
#endif

#include "fill/new_file.hpp"

#include <windows.h>

namespace quillbird::fill {

std::optional<std::uint64_t> reported_size(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace quillbird::fill
