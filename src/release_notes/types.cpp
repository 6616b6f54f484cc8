/*
 * Turns the release host's answer into the release notes the program shows and caches, and reads
 * and writes the cached form. decode_record parses a GitHubRelease. release_notes_from_github then
 * strips the tag's "v", walks the body line by line, drops the page-only lines through
 * keep_release_body_line and trims Unicode white space. to_json and release_notes_from_json
 * round-trip the result. Each decoder takes fields by position in its key array, so that array's
 * order is the order an array-form record must use.
 */
#include "release_notes/types.hpp"

#include "text/utf8.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace quillbird::release_notes {
namespace {

using api::json::Decoded;
using api::json::Json;
using api::json::RecordFields;

constexpr std::array<std::string_view, 3> kReleaseNotesKeys{"version", "body", "publishedAt"};
// The order differs from kReleaseNotesKeys: decode_record reads index 0 as tag_name, 1 as
// published_at and 2 as body, and an array-form release must follow it.
constexpr std::array<std::string_view, 3> kGitHubReleaseKeys{"tag_name", "published_at", "body"};
constexpr std::array<std::string_view, 1> kGitHubErrorKeys{"message"};

constexpr std::string_view kDownloadsPointer = "See the assets to download";
constexpr std::string_view kPageHeading = "## What's New in v";

// A record given as an array must list every one of its fields.
Decoded<RecordFields> exact_fields(const Json& value, std::span<const std::string_view> keys)
{
    // An object goes straight to RecordFields::read and only an array is counted here, so
    // ["1.5.3", "x"] against three keys fails with "expected 3 elements, found 2".
    if (value.is_array() && value.size() != keys.size()) {
        return std::unexpected(fmt::format("expected {} elements, found {}", keys.size(), value.size()));
    }
    return RecordFields::read(value, keys);
}

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at `at` and its length in bytes; a byte that starts no valid sequence reads as U+FFFD,
// one byte long, so it is never taken for white space.
std::pair<char32_t, std::size_t> code_point_at(std::string_view bytes, std::size_t at)
{
    const auto decoded = text::decode_utf8_at(bytes, at);
    return decoded ? std::pair{decoded->code, decoded->length} : std::pair{kReplacement, std::size_t{1}};
}

// The Unicode White_Space property.
bool is_white_space(char32_t point)
{
    return (point >= 0x09 && point <= 0x0D) || point == 0x20 || point == 0x85 || point == 0xA0 || point == 0x1680
           || (point >= 0x2000 && point <= 0x200A) || point == 0x2028 || point == 0x2029 || point == 0x202F
           || point == 0x205F || point == 0x3000;
}

std::string_view trim_white_space(std::string_view text)
{
    while (!text.empty()) {
        const auto [point, length] = code_point_at(text, 0);
        if (!is_white_space(point)) {
            break;
        }
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Steps back over continuation bytes (10xxxxxx) to the start of the last sequence: for "a"
        // followed by C2 A0, start lands on C2, which decodes as U+00A0 of length 2, and removing
        // it leaves "a".
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto [point, length] = code_point_at(text, start);
        // A sequence that decodes shorter than the bytes left after start, such as a stray
        // continuation byte, ends the trimming.
        if (length != text.size() - start || !is_white_space(point)) {
            break;
        }
        text.remove_suffix(length);
    }
    return text;
}

// Lines end at "\n", with a "\r" just before it dropped too; a break at the very end opens no further line.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit)
{
    // For "a\r\nb\n" this visits "a" then "b"; "a\n\nb" visits an empty line between them, and a
    // "\r" with no "\n" after it stays in the line.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        visit(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

}  // namespace

Json to_json(const ReleaseNotes& notes)
{
    Json out = Json::object();
    out["version"] = notes.version;
    out["body"] = notes.body;
    out["publishedAt"] = notes.published_at ? Json(*notes.published_at) : Json(nullptr);
    return out;
}

Decoded<ReleaseNotes> release_notes_from_json(const nlohmann::json& stored)
{
    const Json value = stored;
    auto fields = exact_fields(value, kReleaseNotesKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    auto version = api::json::required_text(fields->get(0), kReleaseNotesKeys[0]);
    if (!version) {
        return std::unexpected(std::move(version.error()));
    }
    auto body = api::json::required_text(fields->get(1), kReleaseNotesKeys[1]);
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    auto published_at = api::json::optional_text(fields->get(2), kReleaseNotesKeys[2]);
    if (!published_at) {
        return std::unexpected(std::move(published_at.error()));
    }
    return ReleaseNotes{
        .version = std::move(*version), .body = std::move(*body), .published_at = std::move(*published_at)};
}

bool keep_release_body_line(std::string_view line, std::string_view version)
{
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with(kDownloadsPointer)) {
        return false;
    }
    // The size check makes the match exact: with version "1.5.3", "## What's New in v1.5.30" is
    // kept.
    return !(trimmed.size() == kPageHeading.size() + version.size() && trimmed.starts_with(kPageHeading)
             && trimmed.substr(kPageHeading.size()) == version);
}

ReleaseNotes release_notes_from_github(GitHubRelease release)
{
    std::string_view tag = release.tag_name;
    // Only one "v" comes off: "v1.5.3" gives "1.5.3", "vv2" gives "v2", and a tag without one is
    // used as is.
    if (tag.starts_with('v')) {
        tag.remove_prefix(1);
    }
    std::string version(tag);
    std::string kept;
    bool first = true;
    // A missing body reads as empty. Kept lines are joined with "\n", so a CRLF body comes out
    // with LF, and first keeps a separator from leading the result.
    for_each_line(release.body.value_or(""), [&](std::string_view line) {
        if (!keep_release_body_line(line, version)) {
            return;
        }
        if (!first) {
            kept += '\n';
        }
        kept += line;
        first = false;
    });
    // The trim runs after the join, so blank lines left at either end once page lines are dropped
    // disappear too.
    return ReleaseNotes{.version = std::move(version),
                        .body = std::string(trim_white_space(kept)),
                        .published_at = std::move(release.published_at)};
}

}  // namespace quillbird::release_notes

namespace quillbird::api::json {

template <>
Decoded<release_notes::GitHubRelease> decode_record<release_notes::GitHubRelease>(const Json& value)
{
    auto fields = release_notes::exact_fields(value, release_notes::kGitHubReleaseKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    auto tag_name = required_text(fields->get(0), fields->key(0));
    if (!tag_name) {
        return std::unexpected(std::move(tag_name.error()));
    }
    auto published_at = optional_text(fields->get(1), fields->key(1));
    if (!published_at) {
        return std::unexpected(std::move(published_at.error()));
    }
    auto body = optional_text(fields->get(2), fields->key(2));
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    return release_notes::GitHubRelease{
        .tag_name = std::move(*tag_name), .published_at = std::move(*published_at), .body = std::move(*body)};
}

template <>
Decoded<release_notes::GitHubError> decode_record<release_notes::GitHubError>(const Json& value)
{
    // An error body counts only as an object: ["x"] is no message.
    if (!value.is_object()) {
        return std::unexpected(std::string("expected an object"));
    }
    // Reached only for an object, so no array-length check like exact_fields' applies here.
    auto fields = RecordFields::read(value, release_notes::kGitHubErrorKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    auto message = required_text(fields->get(0), fields->key(0));
    if (!message) {
        return std::unexpected(std::move(message.error()));
    }
    return release_notes::GitHubError{std::move(*message)};
}

}  // namespace quillbird::api::json
