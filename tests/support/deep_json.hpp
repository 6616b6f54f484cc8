// JSON text nested far deeper than anything the program accepts: a recursive walk over it runs the stack out.
#pragma once

#include <cstddef>
#include <string>

namespace quillbird::testing {

inline constexpr std::size_t kStackBreakingDepth = 200'000;

// `depth` arrays, each holding the next: "[[[...]]]".
inline std::string nested_arrays(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace quillbird::testing
