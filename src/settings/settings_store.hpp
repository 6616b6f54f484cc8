// The settings as kept in the store file "settings.json", under the one key "settings". Nothing is held in memory
// here: every load reads the store afresh.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "settings/types.hpp"

#include <memory>
#include <string_view>

namespace quillbird::store {
class JsonStore;
}

namespace quillbird::settings {

inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kSettingsKey = "settings";

// The store of "settings.json"; a state error "Could not access settings. Please restart the app." when the file
// cannot be read.
Result<std::shared_ptr<store::JsonStore>> open_settings_store(const app::AppHandle& app);

// The stored settings; the defaults when none are stored or the stored value is undecodable (which stays as it
// is until the next save). Never creates the file.
Result<Settings> load_settings(const app::AppHandle& app);

// Stores the settings and writes the file; a state error "Could not save settings. Please try again." when the
// file cannot be written, and the store then still holds what the file holds.
Result<void> save_settings(const app::AppHandle& app, const Settings& settings);

}  // namespace quillbird::settings
