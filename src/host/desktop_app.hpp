// The wx application: creates the context's windows, calls the setup hook once the event loop runs, and ends
// the event loop when the last window closes or a termination request arrives.
#pragma once

#include "app_context/app_context.hpp"
#include "host/app_window.hpp"

#include <wx/app.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace quillbird::host {

struct HostOptions
{
    app_context::AppContext context;
    std::function<void()> setup_hook;
};

class DesktopApp : public wxApp
{
public:
    explicit DesktopApp(HostOptions options);

    bool OnInit() override;

    // A window by label, or null.
    AppWindow* window(std::string_view label) const;

private:
    void create_configured_windows();
    void check_termination_request(wxTimerEvent& event);

    HostOptions options_;
    wxIcon default_icon_;
    wxTimer termination_poll_;
};

}  // namespace quillbird::host
