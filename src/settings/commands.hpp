// The settings commands. Each answers the complete settings, so the front end can bring its copy up to date.
#pragma once

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "error/app_error.hpp"
#include "settings/types.hpp"

#include <vector>

namespace quillbird::settings {

// The stored settings; nothing is applied.
Result<Settings> get_settings(const app::AppHandle& app);

// Saves the stored settings with the patch's fields, then applies them to the windows. When saving fails nothing
// is applied; when applying fails the new settings stay saved.
Result<Settings> update_settings(const app::AppHandle& app, const SettingsPatch& patch);

// Applies the stored settings to the windows; nothing is saved.
Result<Settings> apply_settings(const app::AppHandle& app);

// The dispatcher's rows: get_settings, update_settings (argument `patch`) and apply_settings, all synchronous.
std::vector<app::Handler> commands();

}  // namespace quillbird::settings
