// The release notes of one version, the release host's answer they come from, and its error body.
#pragma once

#include "api/strict_json.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillbird::release_notes {

// What the What's New dialog shows and what the cache keeps.
struct ReleaseNotes
{
    std::string version;                      // without a leading "v": "1.5.3"
    std::string body;                         // Markdown, cleaned of the release page's own lines; may be empty
    std::optional<std::string> published_at;  // as the release host wrote it

    bool operator==(const ReleaseNotes&) const = default;
};

// The part of one release that is read.
struct GitHubRelease
{
    std::string tag_name;
    std::optional<std::string> published_at;
    std::optional<std::string> body;
};

// The release host's error body: an object with a string "message".
struct GitHubError
{
    std::string message;
};

// {"version", "body", "publishedAt"} in that order; "publishedAt" is null when absent.
api::json::Json to_json(const ReleaseNotes& notes);

// The form to_json writes, or an array of exactly its three fields; "publishedAt" may be missing or null.
api::json::Decoded<ReleaseNotes> release_notes_from_json(const nlohmann::json& value);

// False for the lines that only make sense on the release page: the pointer to the downloads and the page's own
// "## What's New in v{version}" heading.
bool keep_release_body_line(std::string_view line, std::string_view version);

// One leading "v" off the tag, the release page's own lines dropped, white space trimmed from both ends.
ReleaseNotes release_notes_from_github(GitHubRelease release);

}  // namespace quillbird::release_notes

namespace quillbird::api::json {

template <>
Decoded<release_notes::GitHubRelease> decode_record<release_notes::GitHubRelease>(const Json& value);

template <>
Decoded<release_notes::GitHubError> decode_record<release_notes::GitHubError>(const Json& value);

}  // namespace quillbird::api::json
