/*
 * Copies bytes into a new string, keeping well-formed UTF-8 sequences and writing the three-byte
 * encoding of U+FFFD in place of invalid ones. text::utf8_shape and text::utf8_valid_prefix decide
 * whether a multi-byte sequence is valid.
 */
#include "oauth/utf8.hpp"

#include "text/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace quillbird::oauth {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        const text::Utf8Shape shape = text::utf8_shape(lead);
        // A lead byte whose shape length is 0 starts no sequence, so that single byte becomes one
        // replacement.
        if (shape.length == 0) {
            out.append(kReplacement);
            ++at;
            continue;
        }
        // A complete sequence is copied as it is. A partial prefix is replaced once as a whole,
        // and the position moves past the bytes it took.
        const std::size_t taken = text::utf8_valid_prefix(bytes, at, shape);
        if (taken == shape.length) {
            out.append(bytes.substr(at, taken));
        } else {
            out.append(kReplacement);
        }
        at += taken;
    }
    return out;
}

}  // namespace quillbird::oauth
