/*
 * Checks the JSON conversions for settings. to_json writes both keys in a fixed order.
 * settings_from_json decodes a stored object with defaults for missing keys, and yields nullopt
 * for anything but an object of booleans. settings_patch_from_json decodes a request patch where
 * absence or null means no change, and reports wrong values with fixed texts. patched overlays a
 * patch on stored settings.
 */
#include "settings/types.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbird::settings {
namespace {

TEST(SettingsJson, WritesBothKeysWithAlwaysOnTopFirst)
{
    // Defaults are not all false: Settings{} writes finderQuickAction true.
    EXPECT_EQ(to_json(Settings{}).dump(), R"({"alwaysOnTop":false,"finderQuickAction":true})");
    EXPECT_EQ(to_json(Settings{.always_on_top = true, .finder_quick_action = false}).dump(),
              R"({"alwaysOnTop":true,"finderQuickAction":false})");
}

TEST(StoredSettings, DecodeWithDefaultsForMissingKeysAndRefuseAnythingButBooleans)
{
    struct Row
    {
        std::string name;
        std::string stored;
        std::optional<Settings> expected;
    };

    // Stored settings reject a null field, while a patch treats null as no change. Non-object
    // roots (string, array, null) are refused outright.
    const std::vector<Row> rows = {
        {"empty object", "{}", Settings{}},
        {"only alwaysOnTop", R"({"alwaysOnTop": true})", Settings{.always_on_top = true, .finder_quick_action = true}},
        {"both", R"({"alwaysOnTop": true, "finderQuickAction": false})", Settings{true, false}},
        {"extra key ignored", R"({"finderQuickAction": false, "theme": "dark"})", Settings{false, false}},
        {"a string", R"("on")", std::nullopt},
        {"an array", "[true, false]", std::nullopt},
        {"null", "null", std::nullopt},
        {"alwaysOnTop a number", R"({"alwaysOnTop": 1})", std::nullopt},
        {"alwaysOnTop null", R"({"alwaysOnTop": null})", std::nullopt},
        {"finderQuickAction a string", R"({"finderQuickAction": "yes"})", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both sides are optional<Settings>, so nullopt rows demand a refusal and object rows
        // demand the exact value.
        EXPECT_EQ(settings_from_json(nlohmann::json::parse(row.stored)), row.expected);
    }
}

TEST(SettingsPatchDecoding, TakesBooleansAndTreatsNullOrAbsenceAsNoChange)
{
    struct Row
    {
        std::string name;
        std::string sent;
        SettingsPatch expected;
    };

    const std::vector<Row> rows = {
        {"empty", "{}", SettingsPatch{}},
        {"null field", R"({"alwaysOnTop": null})", SettingsPatch{}},
        {"one field", R"({"finderQuickAction": false})", SettingsPatch{.finder_quick_action = false}},
        {"both", R"({"alwaysOnTop": true, "finderQuickAction": true})", SettingsPatch{true, true}},
        {"extra key ignored", R"({"alwaysOnTop": false, "other": 3})", SettingsPatch{.always_on_top = false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = settings_patch_from_json(nlohmann::json::parse(row.sent));
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, row.expected);
    }
}

TEST(SettingsPatchDecoding, DescribesAWrongValueAsTheDecoderDoes)
{
    struct Row
    {
        std::string name;
        std::string sent;
        std::string text;
    };

    // Each text names the JSON kind. Numbers appear in backticks, and 2.0 keeps its ".0". A string
    // is quoted with its quote and newline escaped again: the parsed value a"b plus a newline
    // prints as "a\"b\n". Objects read as map and arrays as sequence. A non-object patch is
    // described against struct SettingsPatch.
    const std::vector<Row> rows = {
        {"string field", R"({"alwaysOnTop": "x"})", R"(invalid type: string "x", expected a boolean)"},
        {"quote in string", R"({"alwaysOnTop": "a\"b\n"})", R"(invalid type: string "a\"b\n", expected a boolean)"},
        {"integer field", R"({"finderQuickAction": 1})", "invalid type: integer `1`, expected a boolean"},
        {"negative field", R"({"finderQuickAction": -2})", "invalid type: integer `-2`, expected a boolean"},
        {"float field", R"({"alwaysOnTop": 1.5})", "invalid type: floating point `1.5`, expected a boolean"},
        {"whole float field", R"({"alwaysOnTop": 2.0})", "invalid type: floating point `2.0`, expected a boolean"},
        {"object field", R"({"alwaysOnTop": {}})", "invalid type: map, expected a boolean"},
        {"array field", R"({"alwaysOnTop": []})", "invalid type: sequence, expected a boolean"},
        {"string patch", R"("x")", R"(invalid type: string "x", expected struct SettingsPatch)"},
        {"array patch", "[true]", "invalid type: sequence, expected struct SettingsPatch"},
        {"null patch", "null", "invalid type: null, expected struct SettingsPatch"},
        {"boolean patch", "true", "invalid type: boolean `true`, expected struct SettingsPatch"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = settings_patch_from_json(nlohmann::json::parse(row.sent));
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), row.text);
    }
}

TEST(Patched, ReplacesOnlyTheGivenFields)
{
    const Settings stored{.always_on_top = true, .finder_quick_action = true};

    // An empty patch returns the stored value unchanged.
    EXPECT_EQ(patched(stored, {}), stored);
    EXPECT_EQ(patched(stored, {.finder_quick_action = false}), (Settings{true, false}));
    EXPECT_EQ(patched(stored, {.always_on_top = false, .finder_quick_action = false}), (Settings{false, false}));
}

}  // namespace
}  // namespace quillbird::settings
