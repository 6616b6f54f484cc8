// Reading UTF-8 one character at a time, holding it to the well-formed sequences of Unicode (no overlong forms,
// no surrogates, nothing past U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::text {

// The length of a sequence that starts with `lead`, and the range its second byte must lie in; length 0 when
// no sequence starts with that byte.
struct Utf8Shape
{
    std::size_t length;
    std::uint8_t second_low;
    std::uint8_t second_high;
};

constexpr Utf8Shape utf8_shape(std::uint8_t lead)
{
    if (lead < 0x80) {
        return {1, 0, 0};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (lead == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

// How many bytes from `at` continue the sequence its lead byte starts, the lead included; it equals the shape's
// length exactly when the sequence is well-formed.
constexpr std::size_t utf8_valid_prefix(std::string_view bytes, std::size_t at, const Utf8Shape& shape)
{
    std::size_t taken = 1;
    for (; taken < shape.length && at + taken < bytes.size(); ++taken) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + taken]);
        const std::uint8_t low = taken == 1 ? shape.second_low : 0x80;
        const std::uint8_t high = taken == 1 ? shape.second_high : 0xBF;
        if (byte < low || byte > high) {
            break;
        }
    }
    return taken;
}

struct CodePoint
{
    char32_t code;
    std::size_t length;  // in bytes
};

// The character whose sequence starts at `at`, or nothing when no well-formed sequence starts there.
constexpr std::optional<CodePoint> decode_utf8_at(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    const Utf8Shape shape = utf8_shape(lead);
    if (shape.length == 0 || utf8_valid_prefix(bytes, at, shape) != shape.length) {
        return std::nullopt;
    }
    char32_t code = shape.length == 1 ? lead : lead & (0x7FU >> shape.length);
    for (std::size_t i = 1; i < shape.length; ++i) {
        code = (code << 6U) | (static_cast<std::uint8_t>(bytes[at + i]) & 0x3FU);
    }
    return CodePoint{code, shape.length};
}

// True when every byte belongs to a well-formed sequence.
constexpr bool is_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const auto point = decode_utf8_at(bytes, at);
        if (!point) {
            return false;
        }
        at += point->length;
    }
    return true;
}

// The text with every byte outside a well-formed sequence written as "\xNN", so a log line can name it exactly.
inline std::string escape_non_utf8(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        if (const auto point = decode_utf8_at(bytes, at)) {
            out.append(bytes.substr(at, point->length));
            at += point->length;
        } else {
            const auto byte = static_cast<std::uint8_t>(bytes[at++]);
            out += "\\x";
            out += kHex[byte >> 4U];
            out += kHex[byte & 0xFU];
        }
    }
    return out;
}

}  // namespace quillbird::text
