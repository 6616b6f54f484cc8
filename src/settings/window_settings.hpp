// Carrying the settings to the windows, and taking the main window out of the foreground while the user works in
// the browser during a sign-in or a Drive pick.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "settings/types.hpp"

#include <optional>

namespace quillbird::settings {

// Sets always-on-top on the main window (a state error when it is missing or refuses), then on the settings
// window when that is open, which also gets the focus; the settings window's refusals are ignored.
Result<void> apply_settings_to_windows(const Settings& settings, app::WindowController& windows);

// Applies the stored settings again; every failure is ignored.
void restore_window_settings(const app::AppHandle& app);

// Restores the stored window settings when it goes.
class AlwaysOnTopSuspension
{
public:
    explicit AlwaysOnTopSuspension(const app::AppHandle& app);
    ~AlwaysOnTopSuspension();
    AlwaysOnTopSuspension(AlwaysOnTopSuspension&& other) noexcept;
    AlwaysOnTopSuspension& operator=(AlwaysOnTopSuspension&& other) noexcept;
    AlwaysOnTopSuspension(const AlwaysOnTopSuspension&) = delete;
    AlwaysOnTopSuspension& operator=(const AlwaysOnTopSuspension&) = delete;

private:
    void restore() noexcept;

    std::optional<app::AppHandle> app_;  // empty once moved from
};

// Takes the main window off always-on-top, whatever the stored setting, until the returned value goes. A state
// error when there is no main window; a refusal of the main window is ignored.
Result<AlwaysOnTopSuspension> suspend_always_on_top(const app::AppHandle& app);

}  // namespace quillbird::settings
