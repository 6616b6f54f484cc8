/*
 * Opens secondary windows from a SecondaryWindowSpec. A window that is already open is only
 * focused; otherwise a new one is built from the spec, and it is always-on-top only when the main
 * window is so right now.
 */
#include "settings_window/secondary_window.hpp"

#include <cmath>
#include <string>

namespace quillbird::settings_window {
namespace {

constexpr std::string_view kEntryPage = "index.html";

AppError state_error(std::string_view message)
{
    return AppError::state_message(std::string(message));
}

// The main window's present state, not the stored setting: while a browser round trip has suspended it, a window
// opened meanwhile starts without it.
bool main_window_is_always_on_top(app::WindowController& windows)
{
    return windows.is_always_on_top(kMainWindowLabel).value_or(false);
}

// Spec sizes are doubles rounded to the nearest integer, so a width of 480.5 becomes 481; every
// window is centred and loads the entry page.
app::WindowSpec window_spec(const SecondaryWindowSpec& spec, bool always_on_top)
{
    return app::WindowSpec{
        .label = std::string(spec.label),
        .title = std::string(spec.title),
        .page = std::string(kEntryPage),
        .width = static_cast<int>(std::lround(spec.width)),
        .height = static_cast<int>(std::lround(spec.height)),
        .resizable = spec.resizable,
        .center = true,
        .always_on_top = always_on_top,
    };
}

}  // namespace

Result<void> open_secondary_window(const app::AppHandle& app, const SecondaryWindowSpec& spec)
{
    // A second open request only focuses the existing window, so one label never gets two windows.
    if (app.windows.has_window(spec.label)) {
        if (!app.windows.focus(spec.label)) {
            return fail(state_error(spec.focus_error));
        }
        return {};
    }
    const bool always_on_top = main_window_is_always_on_top(app.windows);
    if (!app.windows.create_window(window_spec(spec, always_on_top))) {
        return fail(state_error(spec.open_error));
    }
    return {};
}

Result<void> open_settings_window(const app::AppHandle& app)
{
    return open_secondary_window(app, kSettingsWindow);
}

}  // namespace quillbird::settings_window
