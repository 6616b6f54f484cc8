// Turning outside bytes into valid UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace quillbird::oauth {

// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD (as the WHATWG decoder does).
std::string utf8_lossy(std::string_view bytes);

}  // namespace quillbird::oauth
