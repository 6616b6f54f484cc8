// The window registry with real windows on a (virtual) display: what a later launch sees while a window closes.
#include "host/window_manager.hpp"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <array>
#include <string>
#include <vector>

namespace quillbird::host {
namespace {

class WindowRegistryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static std::array<char, 20> name{"window_registry"};
        std::array<char*, 2> argv{name.data(), nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv.data())) << "no display";
    }

    static void TearDownTestSuite() { wxEntryCleanup(); }

    // Deletes what Destroy() queued, as the event loop does when it goes idle.
    static void go_idle() { wxTheApp->ProcessIdle(); }

    const app_context::AssetTable assets{{}, ""};
    const std::vector<app_context::WindowConfig> start_windows{
        {.label = "main", .page = "index.html", .title = "Quillbird Desktop"},
    };
};

// A window that accepted its close is only deleted at the next idle; a launch in between must build a new one
// rather than hand its PDF or link to the page that is going away. What was kept for the label is let go at once,
// before the new window keeps anything there. The new one is built on top when asked.
TEST_F(WindowRegistryTest, AMainWindowThatAcceptedItsCloseCountsAsClosedUntilItIsDeleted)
{
    std::vector<std::string> destroyed;
    WindowHooks hooks;
    hooks.destroyed = [&destroyed](const std::string& label) {
        destroyed.push_back(label);
    };
    WindowManager windows(assets, start_windows, app_context::default_window_icon(), hooks);
    windows.open_start_windows();
    AppWindow* closing = find_window("main");
    ASSERT_NE(closing, nullptr);

    ASSERT_TRUE(closing->Close());
    EXPECT_EQ(destroyed, std::vector<std::string>{"main"});
    EXPECT_FALSE(windows.has_window("main"));
    EXPECT_FALSE(windows.focus("main"));
    ASSERT_TRUE(windows.reopen("main", true));
    AppWindow* rebuilt = find_window("main");
    EXPECT_NE(rebuilt, closing);
    EXPECT_EQ(windows.is_always_on_top("main"), true) << "not built on top as asked";

    go_idle();
    EXPECT_EQ(destroyed, std::vector<std::string>{"main"}) << "the closed window went away twice";
    EXPECT_EQ(find_window("main"), rebuilt);
    EXPECT_TRUE(windows.has_window("main"));

    windows.destroy("main");
    go_idle();
    EXPECT_FALSE(windows.has_window("main"));
    EXPECT_EQ(destroyed, (std::vector<std::string>{"main", "main"}));
}

}  // namespace
}  // namespace quillbird::host
