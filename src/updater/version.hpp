// Semantic versions with pre-release and build parts, ordered by precedence: an update is offered only when the
// published version is newer than the running one.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::updater {

struct Version
{
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers after "-"; empty for a release
    std::string build;                     // after "+"; plays no part in precedence
};

// The strict text form "1.2.3", "1.2.3-rc.1", "1.2.3+build.5", "1.2.3-beta+exp"; nothing for anything else
// (leading zeros, empty identifiers, characters outside [0-9A-Za-z-], a "v" prefix).
std::optional<Version> parse_version(std::string_view text);

// Precedence: numbers first, then a pre-release sorts before its release, identifiers compared one by one
// (numeric ones as numbers and below alphanumeric ones), a longer list wins a tie. The build part is ignored.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

inline bool is_newer(const Version& candidate, const Version& running)
{
    return compare_precedence(candidate, running) == std::strong_ordering::greater;
}

}  // namespace quillbird::updater
