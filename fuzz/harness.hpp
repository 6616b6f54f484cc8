// What every harness needs: the input as text, a two-part input, and a check whose failure is a finding.
#pragma once

#include "oauth/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace quillbird::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line break and the text after it (empty when there is none).
inline std::pair<std::string_view, std::string_view> split_first_line(std::string_view text)
{
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, end), text.substr(end + 1)};
}

// A broken promise of the code under test: reported as a crash, so libFuzzer keeps the input.
inline void require(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

inline bool is_utf8(std::string_view bytes)
{
    return oauth::utf8_lossy(bytes) == bytes;
}

}  // namespace quillbird::fuzz
