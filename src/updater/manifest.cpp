/*
 * Parses and checks an update manifest and picks this build's entry from it. parse_manifest
 * refuses oversized or too-deep text before the strict JSON parser sees it. It then reads the
 * top-level fields by their position in a key list, validates the version and blanks an invalid
 * date. Last it reads either every "platforms" entry or the single top-level one, and entry_for
 * tries this build's keys in order. is_rfc3339 checks fixed character positions with digits_at and
 * number_at, then the ranges of the values.
 */
#include "updater/manifest.hpp"

#include "api/strict_json.hpp"
#include "text/json_depth.hpp"
#include "updater/install.hpp"
#include "updater/refusal.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace quillbird::updater {

namespace {

using api::json::Json;

constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
// root, "platforms", an entry, and room for a little more in fields nobody reads.
constexpr std::size_t kMaxNesting = 8;

// `where` names the object in every refusal, as in 'platform "linux-x86_64": ...'; fields->get
// follows the order of kKeys, so index 0 is "url".
Checked<UpdateEntry> read_entry(const Json& value, std::string_view where)
{
    static constexpr std::array<std::string_view, 2> kKeys = {"url", "signature"};
    if (!value.is_object()) {
        return refuse(fmt::format("{} is not an object", where));
    }
    auto fields = api::json::RecordFields::read(value, kKeys);
    if (!fields) {
        return refuse(fmt::format("{}: {}", where, fields.error()));
    }
    auto url = api::json::required_text(fields->get(0), "url");
    auto signature = api::json::required_text(fields->get(1), "signature");
    if (!url || !signature) {
        return refuse(fmt::format("{}: {}", where, !url ? url.error() : signature.error()));
    }
    return UpdateEntry{std::move(*url), std::move(*signature)};
}

// A platform key seen before refuses the whole manifest, and so does any bad entry, rather than
// that entry being skipped.
Checked<std::vector<std::pair<std::string, UpdateEntry>>> read_platforms(const Json& value)
{
    if (!value.is_object()) {
        return refuse("\"platforms\" is not an object");
    }
    std::vector<std::pair<std::string, UpdateEntry>> platforms;
    for (const auto& [key, entry] : value.items()) {
        const bool repeated = std::any_of(
            platforms.begin(), platforms.end(), [&key](const auto& platform) { return platform.first == key; });
        if (repeated) {
            return refuse(fmt::format("platform \"{}\" is given twice", key));
        }
        auto read = read_entry(entry, fmt::format("platform \"{}\"", key));
        if (!read) {
            return refuse(read.error());
        }
        platforms.emplace_back(key, std::move(*read));
    }
    return platforms;
}

bool digits_at(std::string_view text, std::size_t at, std::size_t count)
{
    // The bounds test comes first so all_of never reads past the end: digits_at("2024", 0, 4) is
    // true, digits_at("20", 0, 4) is false.
    return at + count <= text.size()
           && std::all_of(text.begin() + at, text.begin() + at + count, [](char c) { return c >= '0' && c <= '9'; });
}

// The number the `count` digits at `at` spell; digits_at has checked them.
int number_at(std::string_view text, std::size_t at, std::size_t count)
{
    int number = 0;
    for (const char digit : text.substr(at, count)) {
        // "05" gives 0, then 0 * 10 + 5 = 5.
        number = number * 10 + (digit - '0');
    }
    return number;
}

int days_in_month(int year, int month)
{
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1 to 12 or the index leaves the table; is_rfc3339 tests the month range
    // before it calls this.
    return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// The architecture this program was compiled for, as the manifest's keys name it.
constexpr std::string_view architecture()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i686";
#elif defined(__arm__) || defined(_M_ARM)
    return "armv7";
#else
    // Yields keys like "linux-unknown", which match only a manifest that uses them.
    return "unknown";
#endif
}

}  // namespace

std::vector<std::string> platform_keys()
{
    const auto os_and_architecture = fmt::format("{}-{}", os_name(), architecture());
    // entry_for takes the first key found, so the installer-kind key is preferred over the bare
    // one.
    return {fmt::format("{}-{}", os_and_architecture, installer_kind()), os_and_architecture};
}

bool is_rfc3339(std::string_view text)
{
    // 2024-05-01T12:30:00
    const bool shaped = digits_at(text, 0, 4) && text.size() >= 19 && text[4] == '-' && digits_at(text, 5, 2)
                        && text[7] == '-' && digits_at(text, 8, 2) && (text[10] == 'T' || text[10] == 't')
                        && digits_at(text, 11, 2) && text[13] == ':' && digits_at(text, 14, 2) && text[16] == ':'
                        && digits_at(text, 17, 2);
    // Text shorter than 19 characters fails the size test before any fixed index is read.
    if (!shaped) {
        return false;
    }
    // "2024-02-29T00:00:00Z" passes because 2024 is a leap year, while the same time on 2023-02-29
    // fails the day test.
    const int year = number_at(text, 0, 4);
    const int month = number_at(text, 5, 2);
    const int day = number_at(text, 8, 2);
    // A second of 60 is a leap second.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || number_at(text, 11, 2) > 23
        || number_at(text, 14, 2) > 59 || number_at(text, 17, 2) > 60) {
        return false;
    }
    // After the seconds, "." needs at least one digit: a time ending "00.Z" is refused, one ending
    // "00.25Z" is accepted.
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        const auto start = ++at;
        while (digits_at(text, at, 1)) {
            ++at;
        }
        if (at == start) {
            return false;
        }
    }
    const auto zone = text.substr(at);
    if (zone == "Z" || zone == "z") {
        return true;
    }
    // Anything else is refused, including no zone at all (an empty rest); "+05:30" passes,
    // "+24:00" does not.
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) && zone[3] == ':'
           && digits_at(zone, 4, 2) && number_at(zone, 1, 2) <= 23 && number_at(zone, 4, 2) <= 59;
}

Checked<Manifest> parse_manifest(std::string_view text)
{
    // Size first, then nesting depth on the raw text, so the parser never gets a huge or deeply
    // nested body.
    if (text.size() > kMaxManifestBytes) {
        return refuse("the manifest is larger than 1 MiB");
    }
    if (!text::json_depth_within_limit(text, kMaxNesting)) {
        return refuse("the manifest is nested too deeply");
    }
    auto parsed = api::json::parse_strict(text);
    if (!parsed) {
        return refuse(fmt::format("the manifest is not JSON: {}", parsed.error()));
    }
    if (!parsed->is_object()) {
        return refuse("the manifest is not a JSON object");
    }
    static constexpr std::array<std::string_view, 6> kKeys = {
        "version", "notes", "pub_date", "platforms", "url", "signature"};
    auto fields = api::json::RecordFields::read(*parsed, kKeys);
    if (!fields) {
        return refuse(fields.error());
    }
    Manifest manifest;
    auto version_text = api::json::required_text(fields->get(0), "version");
    auto notes = api::json::optional_text(fields->get(1), "notes");
    auto pub_date = api::json::optional_text(fields->get(2), "pub_date");
    if (!version_text || !notes || !pub_date) {
        // Only the first failing field is reported, in the order version, notes, date.
        return refuse(!version_text ? version_text.error() : !notes ? notes.error() : pub_date.error());
    }
    auto version = parse_version(*version_text);
    if (!version) {
        return refuse(fmt::format("\"{}\" is not a semantic version", *version_text));
    }
    // A date that is no real time is left out rather than shown.
    if (*pub_date && !is_rfc3339(**pub_date)) {
        pub_date->reset();
    }
    manifest.version_text = std::move(*version_text);
    manifest.version = std::move(*version);
    manifest.notes = std::move(*notes);
    manifest.pub_date = std::move(*pub_date);
    // When "platforms" is present, any top-level "url" and "signature" are not read and `single`
    // stays empty.
    if (const auto* platforms = fields->get(3); platforms != nullptr) {
        auto read = read_platforms(*platforms);
        if (!read) {
            return refuse(read.error());
        }
        manifest.platforms = std::move(*read);
        return manifest;
    }
    // Without "platforms", the root object itself must hold a valid entry or the manifest is
    // refused.
    auto single = read_entry(*parsed, "the manifest");
    if (!single) {
        return refuse(fmt::format("{} (and it has no \"platforms\")", single.error()));
    }
    manifest.single = std::move(*single);
    return manifest;
}

Checked<UpdateEntry> entry_for(const Manifest& manifest, std::span<const std::string> keys)
{
    // A single-platform manifest answers for every key list, even an empty one.
    if (manifest.single) {
        return *manifest.single;
    }
    // Keys are the outer loop, so the caller's order decides: with keys "linux-x86_64-deb" then
    // "linux-x86_64" and both present, the first wins whatever the manifest's order.
    for (const auto& key : keys) {
        const auto found = std::find_if(manifest.platforms.begin(),
                                        manifest.platforms.end(),
                                        [&key](const auto& platform) { return platform.first == key; });
        if (found != manifest.platforms.end()) {
            return found->second;
        }
    }
    // An empty `keys` also ends here, with an empty list in the message.
    return refuse(fmt::format("the manifest names no entry for {}", fmt::join(keys, " or ")));
}

}  // namespace quillbird::updater
