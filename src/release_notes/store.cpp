/*
 * Reads and writes the release_notes.json store through a store::JsonStore obtained from
 * app.stores on each call. The cache key holds one member per version text, each decoded with
 * release_notes_from_json. cache_release_notes reads the whole cache, replaces one member and
 * writes the whole object back through set_and_save. The acknowledged version is a plain string
 * under its own key, and every failure becomes a state error with a fixed message.
 */
#include "release_notes/store.hpp"

#include "store/json_store.hpp"

#include <map>
#include <utility>

namespace quillbird::release_notes {
namespace {

constexpr std::string_view kCannotAccess = "Could not access release notes store. Please restart the app.";
constexpr std::string_view kCannotSaveCache = "Could not save release notes cache. Please try again.";
constexpr std::string_view kCannotSaveAcknowledgment = "Could not save version acknowledgment. Please try again.";

using CacheMap = std::map<std::string, ReleaseNotes, std::less<>>;

AppError state_error(std::string_view message)
{
    return AppError::state_message(std::string(message));
}

// Anything but an object whose every member decodes counts as an empty cache.
CacheMap read_cache(const store::JsonStore& file)
{
    const auto stored = file.get(kCacheKey);
    if (!stored || !stored->is_object()) {
        return {};
    }
    CacheMap cache;
    for (const auto& [version, value] : stored->items()) {
        auto notes = release_notes_from_json(value);
        if (!notes) {
            // One bad member empties the whole cache, so the next cache_release_notes writes back
            // only its new entry and drops the rest.
            return {};
        }
        cache.emplace(version, std::move(*notes));
    }
    return cache;
}

nlohmann::json encoded_cache(const CacheMap& cache)
{
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [version, notes] : cache) {
        // The cache object is rebuilt whole from the map on every save.
        out[version] = nlohmann::json(to_json(notes));
    }
    return out;
}

// Sets the key and saves; a failed save puts the key back as it was, so memory and file agree and the next call
// starts from what the file holds.
Result<void> set_and_save(store::JsonStore& file, std::string_view key, nlohmann::json value, std::string_view failure)
{
    // The earlier value is looked up before set, so a failed save can restore it, or remove the
    // key when it was absent.
    const auto previous = file.get(key);
    file.set(key, std::move(value));
    if (file.save()) {
        return {};
    }
    if (previous) {
        file.set(key, *previous);
    } else {
        file.remove(key);
    }
    return fail(state_error(failure));
}

}  // namespace

Result<std::shared_ptr<store::JsonStore>> open_release_notes_store(const app::AppHandle& app)
{
    // Every opening failure maps to one fixed message, and the underlying error is dropped.
    auto opened = app.stores.open(kReleaseNotesFile);
    if (!opened) {
        return fail(state_error(kCannotAccess));
    }
    return *opened;
}

Result<std::optional<ReleaseNotes>> get_cached_release_notes(const app::AppHandle& app, std::string_view version)
{
    const auto file = open_release_notes_store(app);
    if (!file) {
        return fail(file.error());
    }
    auto cache = read_cache(**file);
    const auto found = cache.find(version);
    if (found == cache.end()) {
        return std::nullopt;
    }
    // The map is local to this call, so its entry can be moved out.
    return std::move(found->second);
}

Result<void> cache_release_notes(const app::AppHandle& app, const ReleaseNotes& notes)
{
    const auto file = open_release_notes_store(app);
    if (!file) {
        return fail(file.error());
    }
    auto cache = read_cache(**file);
    // insert_or_assign replaces an older entry with the same version text.
    cache.insert_or_assign(notes.version, notes);
    return set_and_save(**file, kCacheKey, encoded_cache(cache), kCannotSaveCache);
}

Result<std::optional<std::string>> get_last_acknowledged_version(const app::AppHandle& app)
{
    const auto file = open_release_notes_store(app);
    if (!file) {
        return fail(file.error());
    }
    const auto stored = (*file)->get(kLastAcknowledgedKey);
    // A value of any other JSON type reads as nothing recorded, which check_whats_new treats like
    // an absent record.
    if (!stored || !stored->is_string()) {
        return std::nullopt;
    }
    return stored->get<std::string>();
}

Result<void> set_last_acknowledged_version(const app::AppHandle& app, std::string_view version)
{
    const auto file = open_release_notes_store(app);
    if (!file) {
        return fail(file.error());
    }
    // The version is stored as a JSON string, the only type get_last_acknowledged_version reads
    // back.
    return set_and_save(**file, kLastAcknowledgedKey, nlohmann::json(std::string(version)), kCannotSaveAcknowledgment);
}

}  // namespace quillbird::release_notes
