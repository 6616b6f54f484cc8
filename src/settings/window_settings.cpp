#include "settings/window_settings.hpp"

#include "settings/settings_store.hpp"
#include "settings_window/secondary_window.hpp"

#include <string>
#include <utility>

namespace quillbird::settings {
namespace {

constexpr std::string_view kMainWindowMissing = "Main window not found. Please restart the app.";
constexpr std::string_view kCannotApply = "Could not apply window settings. Please restart the app.";

// The settings window follows the main window; it may be closing, so its refusals do not matter. It takes the
// focus only when the main window changed: a main window built again applies the stored settings as its page
// starts, and must not end up behind the settings window.
void apply_to_settings_window(const Settings& settings, app::WindowController& windows, bool main_changed)
{
    const auto label = settings_window::kSettingsWindow.label;
    if (!windows.has_window(label)) {
        return;
    }
    windows.set_always_on_top(label, settings.always_on_top);
    if (main_changed) {
        windows.focus(label);
    }
}

}  // namespace

Result<void> apply_settings_to_windows(const Settings& settings, app::WindowController& windows)
{
    if (!windows.has_window(settings_window::kMainWindowLabel)) {
        return fail(AppError::state_message(std::string(kMainWindowMissing)));
    }
    const auto main_was = windows.is_always_on_top(settings_window::kMainWindowLabel);
    if (!windows.set_always_on_top(settings_window::kMainWindowLabel, settings.always_on_top)) {
        return fail(AppError::state_message(std::string(kCannotApply)));
    }
    apply_to_settings_window(settings, windows, main_was != settings.always_on_top);
    // finder_quick_action has no effect on this platform.
    return {};
}

void restore_window_settings(const app::AppHandle& app)
{
    if (const auto settings = load_settings(app)) {
        (void)apply_settings_to_windows(*settings, app.windows);
    }
}

AlwaysOnTopSuspension::AlwaysOnTopSuspension(const app::AppHandle& app)
    : app_(app)
{}

AlwaysOnTopSuspension::~AlwaysOnTopSuspension()
{
    restore();
}

AlwaysOnTopSuspension::AlwaysOnTopSuspension(AlwaysOnTopSuspension&& other) noexcept
{
    if (other.app_) {
        app_.emplace(*other.app_);
        other.app_.reset();
    }
}

AlwaysOnTopSuspension& AlwaysOnTopSuspension::operator=(AlwaysOnTopSuspension&& other) noexcept
{
    if (this != &other) {
        restore();
        if (other.app_) {
            app_.emplace(*other.app_);
            other.app_.reset();
        }
    }
    return *this;
}

void AlwaysOnTopSuspension::restore() noexcept
{
    if (!app_) {
        return;
    }
    try {
        restore_window_settings(*app_);
    } catch (...) {
        // Restoring is best effort, and a destructor must not throw.
    }
    app_.reset();
}

Result<AlwaysOnTopSuspension> suspend_always_on_top(const app::AppHandle& app)
{
    if (!app.windows.has_window(settings_window::kMainWindowLabel)) {
        return fail(AppError::state_message(std::string(kMainWindowMissing)));
    }
    app.windows.set_always_on_top(settings_window::kMainWindowLabel, false);
    return AlwaysOnTopSuspension(app);
}

}  // namespace quillbird::settings
