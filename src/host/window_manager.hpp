// The application's windows by label: builds them with their web view wired to the bridge, and carries out
// the features' window requests on the main thread.
#pragma once

#include "app/app_handle.hpp"
#include "app_context/app_context.hpp"
#include "host/app_window.hpp"

#include <wx/icon.h>

#include <functional>

namespace quillbird::host {

class WindowManager : public app::WindowController
{
public:
    // `start_windows` are the windows the application starts with, kept for building them again.
    WindowManager(const app_context::AssetTable& assets,
                  std::span<const app_context::WindowConfig> start_windows,
                  std::span<const unsigned char, app_context::kDefaultIconBytes> icon_rgba,
                  WindowHooks hooks);

    // Main thread only. Null when the label is in use.
    AppWindow* open(const app_context::WindowConfig& config);
    // Main thread only.
    void open_start_windows();

    bool has_window(std::string_view label) override;
    bool set_always_on_top(std::string_view label, bool on) override;
    std::optional<bool> is_always_on_top(std::string_view label) override;
    bool focus(std::string_view label) override;
    bool create_window(const app::WindowSpec& spec) override;
    void destroy(std::string_view label) override;
    bool reopen(std::string_view label, bool always_on_top) override;

private:
    const app_context::AssetTable& assets_;
    std::span<const app_context::WindowConfig> start_windows_;
    std::span<const unsigned char, app_context::kDefaultIconBytes> icon_rgba_;
    WindowHooks hooks_;
    wxIcon icon_;
};

}  // namespace quillbird::host
