#include "oauth/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace quillbird::oauth {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Allowed range of the second byte of a sequence, by lead byte (Unicode Table 3-7).
struct SequenceShape
{
    std::size_t length;
    std::uint8_t second_low;
    std::uint8_t second_high;
};

SequenceShape shape_of(std::uint8_t lead)
{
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

// How many bytes from `at` form a valid sequence (0 when invalid), and how many an invalid one swallows.
std::size_t valid_prefix(std::string_view bytes, std::size_t at, const SequenceShape& shape)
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

}  // namespace

std::string utf8_lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        const SequenceShape shape = shape_of(lead);
        if (shape.length == 0) {
            text.append(kReplacement);
            ++at;
            continue;
        }
        const std::size_t taken = valid_prefix(bytes, at, shape);
        if (taken == shape.length) {
            text.append(bytes.substr(at, taken));
        } else {
            text.append(kReplacement);
        }
        at += taken;
    }
    return text;
}

}  // namespace quillbird::oauth
