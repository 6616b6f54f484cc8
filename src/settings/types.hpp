// The user's preferences and a partial update of them. A new setting needs a field in Settings, an optional field
// in SettingsPatch, a default here, and a line in apply_settings_to_windows.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

namespace quillbird::settings {

struct Settings
{
    bool always_on_top = false;       // the app's windows stay above all other windows
    bool finder_quick_action = true;  // macOS only; stored and returned, nothing here acts on it

    bool operator==(const Settings&) const = default;
};

// Only the fields given are applied.
struct SettingsPatch
{
    std::optional<bool> always_on_top = std::nullopt;
    std::optional<bool> finder_quick_action = std::nullopt;

    bool operator==(const SettingsPatch&) const = default;
};

// {"alwaysOnTop": ..., "finderQuickAction": ...}, in that order.
nlohmann::ordered_json to_json(const Settings& settings);

// The stored form: an object where a missing key takes its default and other keys are ignored. Nothing when it is
// not an object or a value is not a boolean (null included).
std::optional<Settings> settings_from_json(const nlohmann::json& value);

// A patch from the front end: an object whose two keys are booleans, null or absent; other keys are ignored. On
// failure the decoder's description of the fault, such as "invalid type: string \"x\", expected a boolean".
std::expected<SettingsPatch, std::string> settings_patch_from_json(const nlohmann::json& value);

// Applies the fields the patch gives.
Settings patched(Settings settings, const SettingsPatch& patch);

}  // namespace quillbird::settings
