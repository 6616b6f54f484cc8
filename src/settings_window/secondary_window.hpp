// Windows built on demand beside the main window, described by a constant spec. Such a window is found again by
// its label; its handle is never kept.
#pragma once

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "error/app_error.hpp"

#include <string_view>
#include <vector>

namespace quillbird::settings_window {

using app::kMainWindowLabel;

struct SecondaryWindowSpec
{
    std::string_view label;
    std::string_view title;
    std::string_view focus_error;  // user-facing
    std::string_view open_error;   // user-facing
    double width;                  // logical pixels, inner size
    double height;
    bool resizable;
};

inline constexpr SecondaryWindowSpec kSettingsWindow{
    .label = "settings",
    .title = "Settings",
    .focus_error = "Could not focus the settings window.",
    .open_error = "Could not open settings. Please try again.",
    .width = 480,
    .height = 460,
    .resizable = false,
};

// Focuses the window when it is open; else builds it centred on the application's page, always-on-top when the
// main window is so at this moment. A state error with the window's own text when either fails.
Result<void> open_secondary_window(const app::AppHandle& app, const SecondaryWindowSpec& spec);

// The body of the open_settings_window command.
Result<void> open_settings_window(const app::AppHandle& app);

// The dispatcher's row: open_settings_window, asynchronous, so the window is never built inside the dispatcher.
std::vector<app::Handler> commands();

}  // namespace quillbird::settings_window
