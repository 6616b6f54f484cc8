// A body the release host sends back for a version's notes, and the notes as the cache keeps them.
#include "api/strict_json.hpp"
#include "harness.hpp"
#include "release_notes/types.hpp"

using namespace quillbird;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto body = fuzz::text_of(data, size);
    [[maybe_unused]] const auto error = api::json::decode_body<release_notes::GitHubError>(body);
    auto release = api::json::decode_body<release_notes::GitHubRelease>(body);
    if (!release) {
        return 0;
    }
    const auto notes = release_notes::release_notes_from_github(std::move(*release));
    // What is cached must read back as it was.
    const auto cached = nlohmann::json::parse(
        release_notes::to_json(notes).dump(-1, ' ', false, api::json::Json::error_handler_t::replace), nullptr, false);
    const auto read_back = release_notes::release_notes_from_json(cached);
    fuzz::require(read_back.has_value(), "cached notes read back");
    const bool utf8 =
        fuzz::is_utf8(notes.version) && fuzz::is_utf8(notes.body) && fuzz::is_utf8(notes.published_at.value_or(""));
    // Text that is not UTF-8 is replaced on the way into the cache.
    fuzz::require(!utf8 || *read_back == notes, "cached notes read back unchanged");
    return 0;
}
