/*
 * Checks open_settings_window on a FakeApp. The first call asks the controller for one fixed-size,
 * centred "settings" window on index.html, starting on top only if the main window reports it is
 * on top at that moment. A later call while that window exists only focuses it. After it is
 * destroyed, the next call builds a new one. Refused focus and creation map to their own state
 * errors.
 */
#include "settings_window/secondary_window.hpp"
#include "support/fake_app.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillbird::settings_window {
namespace {

using testing::FakeApp;
using testing::WindowOperation;

// Unlike the settings fixture, this one starts with no windows.
class SettingsWindowTest : public ::testing::Test
{
protected:
    FakeApp app;
    app::AppHandle handle = app.handle();
};

TEST_F(SettingsWindowTest, FirstOpenBuildsACentredFixedSizeWindowOnTheAppPage)
{
    app.windows.add_window("main");

    ASSERT_TRUE(open_settings_window(handle).has_value());

    // create_requests records the spec of every build, so its size counts how many windows were
    // built.
    const auto requests = app.windows.create_requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& spec = requests.front();
    EXPECT_EQ(spec.label, "settings");
    EXPECT_EQ(spec.title, "Settings");
    EXPECT_EQ(spec.page, "index.html");
    EXPECT_EQ(spec.width, 480);
    EXPECT_EQ(spec.height, 460);
    EXPECT_FALSE(spec.resizable);
    EXPECT_TRUE(spec.center);
    EXPECT_FALSE(spec.always_on_top);
    EXPECT_TRUE(app.windows.window("settings").has_value());
}

// On top only when main exists and reports true. A missing main or a refused read gives false, and
// the window still opens.
TEST(OpenSettingsWindow, StartsAlwaysOnTopOnlyWhenTheMainWindowIsSoNow)
{
    struct Row
    {
        std::string name;
        std::function<void(testing::FakeWindowController&)> arrange;
        bool expected;
    };

    const std::vector<Row> rows = {
        {"main on top", [](auto& w) { w.add_window("main", true); }, true},
        {"main not on top", [](auto& w) { w.add_window("main", false); }, false},
        {"no main window", [](auto&) {}, false},
        {"main cannot tell",
         [](auto& w) {
             w.add_window("main", true);
             w.refuse(WindowOperation::ReadAlwaysOnTop, "main");
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        row.arrange(app.windows);

        ASSERT_TRUE(open_settings_window(app.handle()).has_value());

        EXPECT_EQ(app.windows.window("settings")->always_on_top, row.expected);
    }
}

TEST_F(SettingsWindowTest, OpeningAgainFocusesTheOpenWindowAndChangesNothingElse)
{
    app.windows.add_window("main", true);
    ASSERT_TRUE(open_settings_window(handle).has_value());
    // Main changes after the first open. The second open must not copy it over, so settings stays
    // on top.
    app.windows.set_always_on_top("main", false);

    ASSERT_TRUE(open_settings_window(handle).has_value());

    EXPECT_EQ(app.windows.create_requests().size(), 1u);
    EXPECT_EQ(app.windows.focused(), "settings");
    EXPECT_TRUE(app.windows.window("settings")->always_on_top);
}

TEST_F(SettingsWindowTest, AfterTheWindowClosedTheNextOpenBuildsAFreshOne)
{
    // No main window exists here, and opening still succeeds.
    ASSERT_TRUE(open_settings_window(handle).has_value());
    app.windows.destroy("settings");

    ASSERT_TRUE(open_settings_window(handle).has_value());

    EXPECT_EQ(app.windows.create_requests().size(), 2u);
    EXPECT_TRUE(app.windows.window("settings").has_value());
}

// Each refusal gives its own State error text with no diagnostic attached.
TEST(OpenSettingsWindow, RefusalsAnswerTheWindowsOwnTexts)
{
    struct Row
    {
        std::string name;
        std::function<void(testing::FakeWindowController&)> arrange;
        std::string message;
    };

    const std::vector<Row> rows = {
        {"open window refuses focus",
         [](auto& w) {
             w.add_window("settings");
             w.refuse(WindowOperation::Focus, "settings");
         },
         "Could not focus the settings window."},
        {"window cannot be built",
         [](auto& w) { w.refuse(WindowOperation::Create, "settings"); },
         "Could not open settings. Please try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        row.arrange(app.windows);

        const auto opened = open_settings_window(app.handle());

        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind(), ErrorKind::State);
        EXPECT_EQ(opened.error().message(), row.message);
        EXPECT_EQ(opened.error().diagnostic(), std::nullopt);
    }
}

}  // namespace
}  // namespace quillbird::settings_window
