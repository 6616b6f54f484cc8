/*
 * Checks the settings commands against a FakeApp, whose temp folder holds settings.json and whose
 * fake window controller records always-on-top state, focus and refusals. The reads show missing
 * or undecodable files falling back to defaults without being rewritten. Updates merge a patch
 * over the stored value, save the whole result and then apply always-on-top to the main window and
 * any settings window, focusing the latter. Failures surface as fixed user-facing texts. A
 * suspension object takes only the main window off top for its lifetime and reapplies the store
 * when it ends. The command table's JSON entry points are driven through run_command.
 */
#include "settings/commands.hpp"
#include "settings/settings_store.hpp"
#include "settings/window_settings.hpp"
#include "support/expect_error.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillbird::settings {
namespace {

namespace fs = std::filesystem;
using testing::expect_state_error;
using testing::FakeApp;
using testing::WindowOperation;

// Exact texts that expect_state_error compares against, one for each failure the commands can
// report here.
constexpr std::string_view kCannotAccess = "Could not access settings. Please restart the app.";
constexpr std::string_view kCannotWrite = "Could not save settings. Please try again.";
constexpr std::string_view kMainMissing = "Main window not found. Please restart the app.";
constexpr std::string_view kCannotApply = "Could not apply window settings. Please restart the app.";

// Parses the settings.json the code under test wrote and returns its "settings" member. at()
// throws if that key is absent, so call this only after a save has succeeded.
nlohmann::json stored_settings(const FakeApp& app)
{
    return nlohmann::json::parse(testing::read_file(app.temp.path() / "settings.json")).at("settings");
}

// Every test using this fixture starts with a "main" window added in the constructor. Tests that
// need it on top add it again with true.
class SettingsTest : public ::testing::Test
{
protected:
    SettingsTest() { app.windows.add_window("main"); }

    fs::path settings_file() const { return app.temp.path() / "settings.json"; }

    void store(std::string_view content) { app.temp.write("settings.json", content); }

    bool always_on_top(std::string_view label) const { return app.windows.window(label).value().always_on_top; }

    int focus_requests(std::string_view label) const { return app.windows.window(label).value().focus_requests; }

    testing::LogCapture log;
    FakeApp app;
    // Members are built in declaration order, and handle is made from app, so app must stay
    // declared above it.
    app::AppHandle handle = app.handle();
};

// Main starts on top so that applying Settings{}, whose always_on_top is false, has a visible
// effect. Neither the read nor the apply may create settings.json.
TEST_F(SettingsTest, WithoutAFileTheDefaultsAreReadAndAppliedAndNoFileIsCreated)
{
    app.windows.add_window("main", true);

    EXPECT_EQ(get_settings(handle), Result<Settings>(Settings{}));
    EXPECT_EQ(apply_settings(handle), Result<Settings>(Settings{}));

    EXPECT_FALSE(always_on_top("main"));
    EXPECT_FALSE(fs::exists(settings_file()));
}

// Each row stores a file the decoder rejects. Reads and applies fall back to defaults and leave
// the bytes untouched. Only an update replaces the file, and it writes defaults merged with an
// empty patch.
TEST(StoredSettings, UndecodableValuesReadAsDefaultsAndStayUntilTheNextUpdate)
{
    struct Row
    {
        std::string name;
        std::string file;
    };

    // In the "alwaysOnTop null" row one bad field voids the whole object: the valid
    // finderQuickAction false is discarded, and the rewrite at the end stores true.
    const std::vector<Row> rows = {
        {"a string", R"({"settings": "on"})"},
        {"alwaysOnTop a number", R"({"settings": {"alwaysOnTop": 1}})"},
        {"alwaysOnTop null", R"({"settings": {"alwaysOnTop": null, "finderQuickAction": false}})"},
        {"file not JSON", R"({"settings": {"alwaysOnTop": tr)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        app.windows.add_window("main", true);
        const auto file = app.temp.write("settings.json", row.file);
        const auto handle = app.handle();

        EXPECT_EQ(get_settings(handle), Result<Settings>(Settings{}));
        EXPECT_EQ(apply_settings(handle), Result<Settings>(Settings{}));
        EXPECT_FALSE(app.windows.window("main")->always_on_top);
        // The file must still hold exactly the malformed text, so reading never repairs it.
        EXPECT_EQ(testing::read_file(file), row.file);

        ASSERT_TRUE(update_settings(handle, {}).has_value());
        EXPECT_EQ(stored_settings(app), nlohmann::json::parse(R"({"alwaysOnTop": false, "finderQuickAction": true})"));
    }
}

// Missing keys take their defaults: finderQuickAction is absent and reads as true. The unknown
// "zoom" key is ignored rather than failing the decode.
TEST_F(SettingsTest, AStoredObjectTakesDefaultsForMissingKeysAndIgnoresOthers)
{
    store(R"({"settings": {"alwaysOnTop": true, "zoom": 2}})");

    EXPECT_EQ(get_settings(handle), Result<Settings>(Settings{.always_on_top = true, .finder_quick_action = true}));
    // get_settings only reads, so main stays off top even though the store says true.
    EXPECT_FALSE(always_on_top("main"));
}

// The store says on top while the window is off. Every row, including the empty patch, must end
// with the window matching the merged alwaysOnTop, so update applies even when the patch omits
// that field.
TEST_F(SettingsTest, UpdateSavesOnlyTheGivenFieldsAndAlwaysAppliesAlwaysOnTop)
{
    struct Row
    {
        std::string name;
        SettingsPatch patch;
        Settings expected;
    };

    const std::vector<Row> rows = {
        {"empty patch", {}, {.always_on_top = true, .finder_quick_action = true}},
        {"finderQuickAction only",
         {.finder_quick_action = false},
         {.always_on_top = true, .finder_quick_action = false}},
        {"alwaysOnTop off", {.always_on_top = false}, {.always_on_top = false, .finder_quick_action = true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        app.temp.write("settings.json", R"({"settings":{"finderQuickAction":true,"alwaysOnTop":true}})");
        // Off on screen while on in the store, as after a suspension: an update applies the stored value again.
        app.windows.add_window("main", false);

        EXPECT_EQ(update_settings(app.handle(), row.patch), Result<Settings>(row.expected));

        EXPECT_EQ(app.windows.window("main")->always_on_top, row.expected.always_on_top);
        // The stored object equals to_json of the merged result, so both keys are written, not
        // just the patched ones.
        EXPECT_EQ(stored_settings(app), nlohmann::json(to_json(row.expected)));
    }
}

// The fixture's main window starts off top. Setting alwaysOnTop true must reach both windows, and
// the update then leaves focus on the settings window.
TEST_F(SettingsTest, UpdateWithTheSettingsWindowOpenSetsBothWindowsAndFocusesTheSettingsWindow)
{
    app.windows.add_window("settings");

    const auto updated = update_settings(handle, {.always_on_top = true});

    EXPECT_EQ(updated, Result<Settings>(Settings{.always_on_top = true, .finder_quick_action = true}));
    EXPECT_TRUE(always_on_top("main"));
    EXPECT_TRUE(always_on_top("settings"));
    EXPECT_EQ(app.windows.focused(), "settings");
}

TEST_F(SettingsTest, ApplyingWhatTheMainWindowAlreadyShowsLeavesTheFocusAlone)
{
    // As when the main window is built again beside an open settings window and its page applies the settings.
    store(R"({"settings": {"alwaysOnTop": true}})");
    // Both windows already show the stored true.
    app.windows.add_window("main", true);
    app.windows.add_window("settings", true);

    EXPECT_TRUE(apply_settings(handle).has_value());

    // Nothing differed on the main window, so apply must make no focus request on the settings
    // window.
    EXPECT_EQ(focus_requests("settings"), 0);
}

// Saving fails, and the whole update fails before touching any window. No file is left behind, so
// a later read still gives defaults.
TEST(UpdateSettings, ThatCannotWriteTheFileFailsAndLeavesWindowsAndStoredSettingsAsTheyWere)
{
    testing::TempDir root;
    // "blocked" is a regular file, so root/blocked/data cannot be created as the data folder.
    root.write("blocked", "a file where the data folder should be");
    FakeApp app({.data_dir = root.path() / "blocked" / "data"});
    app.windows.add_window("main");
    app.windows.add_window("settings");
    testing::LogCapture log;

    expect_state_error(update_settings(app.handle(), {.always_on_top = true}), kCannotWrite);

    EXPECT_FALSE(app.windows.window("main")->always_on_top);
    EXPECT_FALSE(app.windows.window("settings")->always_on_top);
    EXPECT_EQ(app.windows.focused(), std::nullopt);
    EXPECT_EQ(get_settings(app.handle()), Result<Settings>(Settings{}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsTest, AnUnreadableFileFailsEveryCommandWithoutTouchingWindows)
{
    // Turns settings.json itself into a directory, so the read fails instead of finding no file.
    fs::create_directories(settings_file());
    app.windows.add_window("settings");

    expect_state_error(get_settings(handle), kCannotAccess);
    expect_state_error(apply_settings(handle), kCannotAccess);
    // Update fails at its read and never reaches saving or applying, so main stays off and nothing
    // gains focus.
    expect_state_error(update_settings(handle, {.always_on_top = true}), kCannotAccess);

    EXPECT_FALSE(always_on_top("main"));
    EXPECT_EQ(app.windows.focused(), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
}

// Only problems with the main window become errors. Refusals from the settings window are
// swallowed and nothing is logged. Each row gives the settings window's expected on-top state and
// focus request count.
TEST(ApplySettings, FailsOnlyForTheMainWindowAndIgnoresTheSettingsWindowsRefusals)
{
    struct Row
    {
        std::string name;
        std::function<void(testing::FakeWindowController&)> arrange;
        std::optional<std::string_view> error;
        bool settings_on_top;
        int settings_focus_requests;
    };

    // Rows with a missing or refusing main expect the settings window untouched (false, 0), so
    // main is handled first and a failure there stops the rest. A refused always-on-top on
    // settings still leaves one focus request.
    const std::vector<Row> rows = {
        {"all accept", [](auto&) {}, std::nullopt, true, 1},
        {"no main window", [](auto& w) { w.destroy("main"); }, kMainMissing, false, 0},
        {"main refuses", [](auto& w) { w.refuse(WindowOperation::SetAlwaysOnTop, "main"); }, kCannotApply, false, 0},
        {"settings refuses always-on-top",
         [](auto& w) { w.refuse(WindowOperation::SetAlwaysOnTop, "settings"); },
         std::nullopt,
         false,
         1},
        {"settings refuses focus",
         [](auto& w) { w.refuse(WindowOperation::Focus, "settings"); },
         std::nullopt,
         true,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        app.temp.write("settings.json", R"({"settings": {"alwaysOnTop": true}})");
        app.windows.add_window("main");
        app.windows.add_window("settings");
        // Runs after both windows exist so destroy and refuse act on them.
        row.arrange(app.windows);
        testing::LogCapture log;

        const auto applied = apply_settings(app.handle());

        if (row.error) {
            expect_state_error(applied, *row.error);
        } else {
            EXPECT_EQ(applied, Result<Settings>(Settings{.always_on_top = true, .finder_quick_action = true}));
            EXPECT_TRUE(app.windows.window("main")->always_on_top);
        }
        EXPECT_EQ(app.windows.window("settings")->always_on_top, row.settings_on_top);
        EXPECT_EQ(app.windows.window("settings")->focus_requests, row.settings_focus_requests);
        EXPECT_TRUE(log.lines().empty());
    }
}

// The new FakeApp has no main window, so applying fails with kMainMissing. The file still holds
// the patched settings, showing that saving happens before applying.
TEST(UpdateSettings, WhoseApplyFailsKeepsTheNewSettingsSaved)
{
    FakeApp app;

    expect_state_error(update_settings(app.handle(), {.always_on_top = true}), kMainMissing);

    EXPECT_EQ(stored_settings(app), nlohmann::json::parse(R"({"alwaysOnTop": true, "finderQuickAction": true})"));
}

// While the suspension lives, only main is off top, and the settings window is neither changed nor
// focused. When it ends, the stored true is applied again, focusing settings as an update does.
TEST_F(SettingsTest, ASuspensionTakesOnlyTheMainWindowOffTopUntilItGoes)
{
    store(R"({"settings": {"alwaysOnTop": true}})");
    app.windows.add_window("main", true);
    app.windows.add_window("settings", true);
    {
        auto suspension = suspend_always_on_top(handle);
        ASSERT_TRUE(suspension.has_value());

        EXPECT_FALSE(always_on_top("main"));
        EXPECT_TRUE(always_on_top("settings"));
        EXPECT_EQ(focus_requests("settings"), 0);
    }
    EXPECT_TRUE(always_on_top("main"));
    EXPECT_TRUE(always_on_top("settings"));
    EXPECT_EQ(app.windows.focused(), "settings");
}

// There is no stored file, so main starts off and the store defaults to false.
TEST_F(SettingsTest, ASuspensionRestoresWhatIsStoredWhenItEndsNotWhatWasStoredWhenItBegan)
{
    {
        auto suspension = suspend_always_on_top(handle);
        ASSERT_TRUE(suspension.has_value());
        // Saving during the suspension does not put main back on top. Its end reads the store
        // again and picks up the new true.
        ASSERT_TRUE(save_settings(handle, Settings{.always_on_top = true}).has_value());
        EXPECT_FALSE(always_on_top("main"));
    }
    EXPECT_TRUE(always_on_top("main"));
}

// The moved-from value is destroyed first and must not restore. Only the last owner's destruction
// puts main back on top.
TEST_F(SettingsTest, AMovedSuspensionRestoresOnceFromItsLastOwner)
{
    store(R"({"settings": {"alwaysOnTop": true}})");
    auto suspended = suspend_always_on_top(handle);
    ASSERT_TRUE(suspended.has_value());
    {
        auto owner = std::move(*suspended);
        // Replacing the contents destroys the moved-from suspension, yet main must stay off.
        suspended = fail(AppError::state_message("dropped"));  // destroys the moved-from value
        EXPECT_FALSE(always_on_top("main"));
    }
    EXPECT_TRUE(always_on_top("main"));
}

// A refusal from main to set always-on-top still lets the suspension be made. Only the window's
// absence fails it.
TEST_F(SettingsTest, SuspendingNeedsAMainWindowButNotItsConsent)
{
    app.windows.refuse(WindowOperation::SetAlwaysOnTop, "main");
    EXPECT_TRUE(suspend_always_on_top(handle).has_value());

    app.windows.destroy("main");
    expect_state_error(suspend_always_on_top(handle), kMainMissing);
    EXPECT_TRUE(log.lines().empty());
}

// Finds the named entry in commands() and calls its app::Body with Args built from the name and
// JSON. std::get throws if the entry holds another alternative. An unknown name records a nonfatal
// failure and returns answer_null so the caller's checks still run.
app::Outcome run_command(std::string_view name, const app::AppHandle& handle, const nlohmann::json& args)
{
    for (const auto& command : commands()) {
        if (command.name == name) {
            return std::get<app::Body>(command.body)(handle, app::Args(name, args));
        }
    }
    ADD_FAILURE() << "no command " << name;
    return app::answer_null();
}

// A malformed patch fails during argument decoding as a DispatchFailure whose text names the
// argument and command. Main stays on top and no file is written.
TEST_F(SettingsTest, TheUpdateRowRejectsABadPatchBeforeTouchingAnything)
{
    struct Row
    {
        std::string name;
        nlohmann::json args;
        std::string text;
    };

    const std::vector<Row> rows = {
        {"no patch",
         nlohmann::json::object(),
         "invalid args `patch` for command `update_settings`: command update_settings missing required key patch"},
        {"patch not an object",
         {{"patch", "x"}},
         R"(invalid args `patch` for command `update_settings`: invalid type: string "x", expected struct SettingsPatch)"},
        {"field not a boolean",
         {{"patch", {{"alwaysOnTop", "yes"}}}},
         R"(invalid args `patch` for command `update_settings`: invalid type: string "yes", expected a boolean)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Re-adds main on top each row, so the checks below show the command left it as found.
        app.windows.add_window("main", true);

        const auto outcome = run_command("update_settings", handle, row.args);

        ASSERT_FALSE(outcome.has_value());
        ASSERT_TRUE(std::holds_alternative<app::DispatchFailure>(outcome.error()));
        EXPECT_EQ(std::get<app::DispatchFailure>(outcome.error()).text, row.text);
        EXPECT_TRUE(always_on_top("main"));
        EXPECT_FALSE(fs::exists(settings_file()));
    }
}

TEST_F(SettingsTest, TheRowsAnswerTheSettingsJson)
{
    const auto updated = run_command("update_settings", handle, {{"patch", {{"alwaysOnTop", true}}}});
    ASSERT_TRUE(updated.has_value());
    // dump() compares exact text, so this also pins alwaysOnTop as the first key.
    EXPECT_EQ(updated->dump(), R"({"alwaysOnTop":true,"finderQuickAction":true})");

    const auto read = run_command("get_settings", handle, nlohmann::json::object());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->dump(), R"({"alwaysOnTop":true,"finderQuickAction":true})");

    app.windows.destroy("main");
    const auto applied = run_command("apply_settings", handle, nlohmann::json::object());
    // An apply failure reaches the caller as an AppError in the error variant, not as a
    // DispatchFailure.
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(std::get<AppError>(applied.error()).message(), kMainMissing);
}

}  // namespace
}  // namespace quillbird::settings
