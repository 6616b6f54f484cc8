// The update manifest "latest.json": the published version, optional notes and date, and per platform the
// installer's address and the base64 text of its minisign signature.
#pragma once

#include "updater/minisign.hpp"
#include "updater/version.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbird::updater {

using minisign::Checked;

struct UpdateEntry
{
    std::string url;
    std::string signature;  // base64 of a minisign signature file
};

struct Manifest
{
    std::string version_text;
    Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339
    // From "platforms", in the manifest's order; empty when the manifest is made for one platform.
    std::vector<std::pair<std::string, UpdateEntry>> platforms;
    // The top-level "url" and "signature", which serve only when there is no "platforms".
    std::optional<UpdateEntry> single;
};

// Refuses anything but one JSON object with a semantic "version", string "notes" and "pub_date", and
// either "platforms" (each entry with string "url" and "signature") or a top-level "url" and "signature";
// also a repeated key, a nesting deeper than a manifest needs, or a body past 1 MiB. A "pub_date" that is not an
// RFC 3339 date and time counts as absent.
Checked<Manifest> parse_manifest(std::string_view text);

// The entry of the first of `keys` that "platforms" has; the top-level entry of a one-platform manifest.
Checked<UpdateEntry> entry_for(const Manifest& manifest, std::span<const std::string> keys);

// This build's keys, most specific first: operating system, architecture and installer kind joined by hyphens
// ("linux-x86_64-deb"), then operating system and architecture ("linux-x86_64").
std::vector<std::string> platform_keys();

// "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or an offset "+HH:MM": a day the month has, hours to 23,
// minutes to 59, seconds to 60 (a leap second).
bool is_rfc3339(std::string_view text);

}  // namespace quillbird::updater
