/*
 * Reads and writes the settings under one key of their store file. A save changes the key in the
 * open store and writes the file; on failure it puts the key back, so later reads from the store
 * do not see values the file lacks.
 */
#include "settings/settings_store.hpp"

#include "store/json_store.hpp"

#include <optional>
#include <string>

namespace quillbird::settings {
namespace {

constexpr std::string_view kCannotAccess = "Could not access settings. Please restart the app.";
constexpr std::string_view kCannotWrite = "Could not save settings. Please try again.";

// Puts the key back as it was before a failed save, so memory and file agree.
void restore_key(store::JsonStore& store, const std::optional<nlohmann::json>& previous)
{
    // A key that did not exist before is removed rather than set to null, so the store ends as it
    // began.
    if (previous) {
        store.set(kSettingsKey, *previous);
    } else {
        store.remove(kSettingsKey);
    }
}

}  // namespace

Result<std::shared_ptr<store::JsonStore>> open_settings_store(const app::AppHandle& app)
{
    auto opened = app.stores.open(kSettingsFile);
    if (!opened) {
        // Any failure to open gives the same user-facing message; the underlying reason is not
        // passed on.
        return fail(AppError::state_message(std::string(kCannotAccess)));
    }
    return *opened;
}

Result<Settings> load_settings(const app::AppHandle& app)
{
    const auto store = open_settings_store(app);
    if (!store) {
        return fail(store.error());
    }
    const auto stored = (*store)->get(kSettingsKey);
    if (!stored) {
        return Settings{};
    }
    // An undecodable value silently becomes the defaults, and the stored value is left untouched.
    return settings_from_json(*stored).value_or(Settings{});
}

Result<void> save_settings(const app::AppHandle& app, const Settings& settings)
{
    const auto store = open_settings_store(app);
    if (!store) {
        return fail(store.error());
    }
    // The earlier value is captured before the set, because the restore needs it if the write
    // fails.
    const auto previous = (*store)->get(kSettingsKey);
    (*store)->set(kSettingsKey, nlohmann::json(to_json(settings)));
    if (!(*store)->save()) {
        restore_key(**store, previous);
        return fail(AppError::state_message(std::string(kCannotWrite)));
    }
    return {};
}

}  // namespace quillbird::settings
