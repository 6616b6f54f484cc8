/*
 * Converts settings to and from their JSON forms. Stored values are decoded leniently, with
 * missing keys taking defaults, but any non-boolean value fails the whole decode. Patches from the
 * front end treat null as absent and report the first faulty field's error text. patched overlays
 * only the fields a patch gives.
 */
#include "settings/types.hpp"

#include "app/json_text.hpp"

#include <fmt/format.h>

#include <string_view>

namespace quillbird::settings {
namespace {

constexpr std::string_view kAlwaysOnTop = "alwaysOnTop";
constexpr std::string_view kFinderQuickAction = "finderQuickAction";
constexpr std::string_view kExpectedBoolean = "a boolean";
constexpr std::string_view kExpectedPatch = "struct SettingsPatch";

// A stored field: its default when absent, nothing when present but not a boolean.
std::optional<bool> stored_flag(const nlohmann::json& object, std::string_view key, bool fallback)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    // A stored null is not a boolean, so it fails rather than taking the default.
    if (!found->is_boolean()) {
        return std::nullopt;
    }
    return found->get<bool>();
}

// A patch field: nothing when absent or null, the error text when neither boolean nor null.
std::expected<std::optional<bool>, std::string> patch_flag(const nlohmann::json& object, std::string_view key)
{
    const auto found = object.find(key);
    // Null means "leave unchanged", the same as a missing key.
    if (found == object.end() || found->is_null()) {
        return std::optional<bool>();
    }
    if (!found->is_boolean()) {
        return std::unexpected(app::invalid_type_text(*found, kExpectedBoolean));
    }
    return std::optional<bool>(found->get<bool>());
}

}  // namespace

nlohmann::ordered_json to_json(const Settings& settings)
{
    // ordered_json keeps insertion order, so the output always lists alwaysOnTop first.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out[kAlwaysOnTop] = settings.always_on_top;
    out[kFinderQuickAction] = settings.finder_quick_action;
    return out;
}

std::optional<Settings> settings_from_json(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    // The defaults come from Settings' member initializers: {} decodes to always_on_top false and
    // finder_quick_action true, while {"alwaysOnTop": true} gives true and true.
    const Settings defaults;
    const auto always_on_top = stored_flag(value, kAlwaysOnTop, defaults.always_on_top);
    const auto finder_quick_action = stored_flag(value, kFinderQuickAction, defaults.finder_quick_action);
    // One bad field rejects the whole value: {"alwaysOnTop": "yes"} gives nothing, even when the
    // other field is valid.
    if (!always_on_top || !finder_quick_action) {
        return std::nullopt;
    }
    return Settings{.always_on_top = *always_on_top, .finder_quick_action = *finder_quick_action};
}

std::expected<SettingsPatch, std::string> settings_patch_from_json(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::unexpected(app::invalid_type_text(value, kExpectedPatch));
    }
    // alwaysOnTop is checked first, so when both fields are bad, only its error is reported.
    auto always_on_top = patch_flag(value, kAlwaysOnTop);
    if (!always_on_top) {
        return std::unexpected(always_on_top.error());
    }
    auto finder_quick_action = patch_flag(value, kFinderQuickAction);
    if (!finder_quick_action) {
        return std::unexpected(finder_quick_action.error());
    }
    return SettingsPatch{.always_on_top = *always_on_top, .finder_quick_action = *finder_quick_action};
}

Settings patched(Settings settings, const SettingsPatch& patch)
{
    // value_or keeps the current field where the patch is empty: stored true/true with the patch
    // {absent, false} gives true/false.
    settings.always_on_top = patch.always_on_top.value_or(settings.always_on_top);
    settings.finder_quick_action = patch.finder_quick_action.value_or(settings.finder_quick_action);
    return settings;
}

}  // namespace quillbird::settings
