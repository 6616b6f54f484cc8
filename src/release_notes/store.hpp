// The store file "release_notes.json": the notes fetched so far, per version, and the version whose notes the
// user last closed. Every failure is a state error; reads never write the file.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "release_notes/types.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::store {
class JsonStore;
}

namespace quillbird::release_notes {

inline constexpr std::string_view kReleaseNotesFile = "release_notes.json";
inline constexpr std::string_view kCacheKey = "cache";
inline constexpr std::string_view kLastAcknowledgedKey = "last_acknowledged_version";

// "Could not access release notes store. Please restart the app." when the file cannot be read.
Result<std::shared_ptr<store::JsonStore>> open_release_notes_store(const app::AppHandle& app);

// The notes cached under exactly this version text. A cache that is not an object, or that holds one member
// that does not decode, reads as empty.
Result<std::optional<ReleaseNotes>> get_cached_release_notes(const app::AppHandle& app, std::string_view version);

// Files the notes under their own version, replacing a member of that name, and saves.
Result<void> cache_release_notes(const app::AppHandle& app, const ReleaseNotes& notes);

// None when nothing is recorded or the value is not a string.
Result<std::optional<std::string>> get_last_acknowledged_version(const app::AppHandle& app);

Result<void> set_last_acknowledged_version(const app::AppHandle& app, std::string_view version);

}  // namespace quillbird::release_notes
