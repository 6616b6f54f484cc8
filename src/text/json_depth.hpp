// Outside JSON is parsed only after its nesting has been measured: copying, comparing or writing a value walks it
// recursively, so a deeply nested value from outside would otherwise run the stack out.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quillbird::text {

// Deeper than any document the program or its services write, far below what the stack can walk.
inline constexpr std::size_t kMaxJsonDepth = 128;

// False when arrays and objects in the text nest deeper than `limit`. Brackets inside strings do not count;
// the text need not be valid JSON (the parser judges that).
bool json_depth_within_limit(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The text's one JSON value, or why it is refused: not JSON, or nested too deeply.
template <typename Json = nlohmann::json>
std::expected<Json, std::string> parse_bounded_json(std::string_view text)
{
    if (!json_depth_within_limit(text)) {
        return std::unexpected(std::string("JSON nested deeper than ") + std::to_string(kMaxJsonDepth) + " levels");
    }
    auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return std::unexpected(std::string("not valid JSON"));
    }
    return parsed;
}

}  // namespace quillbird::text
