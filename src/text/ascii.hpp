// ASCII-only text rules: URL schemes, header names and tokens compare without regard to letter case; control
// characters never reach a header, a request line or the system opener.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace quillbird::text {

constexpr char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_ascii_control(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

constexpr bool has_ascii_control(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), is_ascii_control);
}

constexpr bool iequals_ascii(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

constexpr bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The runs of text between ASCII white space, none empty.
inline std::vector<std::string_view> split_at_ascii_spaces(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_ascii_space(text[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !is_ascii_space(text[at])) {
            ++at;
        }
        if (at > start) {
            words.push_back(text.substr(start, at - start));
        }
    }
    return words;
}

// Without the spaces and tabs at either end, as header values are read.
constexpr std::string_view trim_blanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace quillbird::text
