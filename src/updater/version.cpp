/*
 * Parses the strict semantic-version text and orders versions by precedence. The build part is
 * parsed for validity and stored, but compare_precedence never reads it.
 */
#include "updater/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace quillbird::updater {

namespace {

bool is_identifier_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> numeric_part(std::string_view text)
{
    // "0" is accepted; "01" and "" are refused.
    if (text.empty() || !all_digits(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // A value above 2^64-1 makes from_chars report out of range, and the part is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Dot-separated, none empty, each of [0-9A-Za-z-].
std::optional<std::vector<std::string>> identifiers(std::string_view text)
{
    std::vector<std::string> parts;
    while (true) {
        const auto dot = text.find('.');
        const auto part = text.substr(0, dot);
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) {
            return std::nullopt;
        }
        parts.emplace_back(part);
        if (dot == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b)
{
    const bool a_numeric = all_digits(a);
    const bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros, the longer number is the larger; this also holds past 64 bits.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        // Equal-length digit strings compare the same as text and as numbers: "19" < "20".
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        // A numeric identifier ranks below any alphanumeric one: "1" < "alpha".
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text)
{
    Version version;
    // The build part is split off first because it may contain '-'. In "1.0.0+exp-sha", a dash
    // search on the whole text would take "sha" as a pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        if (!identifiers(text.substr(plus + 1))) {
            return std::nullopt;
        }
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
    }
    // Only the first dash splits, so "1.0.0-x-y" has the single pre-release identifier "x-y".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1));
        const auto leading_zero = [](const std::string& id) {
            return id.size() > 1 && id.front() == '0' && all_digits(id);
        };
        if (!pre || std::any_of(pre->begin(), pre->end(), leading_zero)) {
            return std::nullopt;
        }
        version.pre_release = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((i == 2) != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto number = numeric_part(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        *numbers[i] = *number;
        text = i == 2 ? std::string_view() : text.substr(dot + 1);
    }
    return version;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b)
{
    if (auto numbers = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); numbers != 0) {
        return numbers;
    }
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // A release outranks any of its pre-releases.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const auto common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) {
            return order;
        }
    }
    // When all shared identifiers are equal, the longer list wins: 1.0.0-alpha < 1.0.0-alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace quillbird::updater
