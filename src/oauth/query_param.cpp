/*
 * Finds one query parameter in a URL and decodes it as form data. query_param splits the query
 * that query_of cuts out into '&'-separated pieces. It decodes each name with form_decode,
 * compares it to the wanted bytes, and returns the decoded value of the first match. form_decode
 * turns '+' and valid '%XX' escapes into bytes and passes them through utf8_lossy, so invalid
 * sequences come out as replacement characters.
 */
#include "oauth/query_param.hpp"

#include "oauth/utf8.hpp"

namespace quillbird::oauth {
namespace {

std::optional<std::string_view> query_of(std::string_view url)
{
    // The fragment is cut off first, so a '?' inside it is not taken. With no '#', find gives npos
    // and substr keeps the whole URL.
    const auto fragment = url.find('#');
    const std::string_view before_fragment = url.substr(0, fragment);
    const auto question = before_fragment.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    return before_fragment.substr(question + 1);
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string form_decode(std::string_view encoded)
{
    std::string bytes;
    bytes.reserve(encoded.size());
    for (std::size_t at = 0; at < encoded.size(); ++at) {
        const char c = encoded[at];
        if (c == '+') {
            bytes.push_back(' ');
            continue;
        }
        // at + 2 < size requires both hex digits to lie inside the text. For example, 'a%2' keeps
        // the '%' and the '2' as they are, and '%zz' is copied unchanged.
        if (c == '%' && at + 2 < encoded.size()) {
            const int high = hex_value(encoded[at + 1]);
            const int low = hex_value(encoded[at + 2]);
            if (high >= 0 && low >= 0) {
                // A decoded escape may give any byte, including NUL or a lone UTF-8 fragment;
                // utf8_lossy at the end repairs invalid sequences.
                bytes.push_back(static_cast<char>(high * 16 + low));
                at += 2;
                continue;
            }
        }
        bytes.push_back(c);
    }
    return utf8_lossy(bytes);
}

}  // namespace

std::optional<std::string> query_param(std::string_view url, std::string_view name)
{
    const auto query = query_of(url);
    if (!query) {
        return std::nullopt;
    }
    std::string_view rest = *query;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        // A trailing '&' leaves rest empty, which ends the loop; the empty pieces produced by '&&'
        // are skipped below.
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        const auto equals = piece.find('=');
        const std::string_view raw_name = piece.substr(0, equals);
        // A piece without '=' counts as a name with an empty value, so '?flag' answers an empty
        // string rather than nothing.
        const std::string_view raw_value =
            equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
        // Names are compared after decoding, so 'co%64e' matches 'code'.
        if (form_decode(raw_name) == name) {
            return form_decode(raw_value);
        }
    }
    return std::nullopt;
}

}  // namespace quillbird::oauth
