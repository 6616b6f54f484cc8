// The wx application: opens the context's windows, calls the setup hook once the event loop runs, and lets the
// event loop end when the last window is gone or a termination request arrives.
#pragma once

#include "app_context/app_context.hpp"
#include "host/window_manager.hpp"

#include <wx/app.h>
#include <wx/timer.h>

#include <functional>

namespace quillbird::host {

struct HostOptions
{
    const app_context::AppContext& context;
    WindowManager& windows;
    std::function<void()> setup_hook;
};

class DesktopApp : public wxApp
{
public:
    explicit DesktopApp(HostOptions options);

    bool OnInit() override;

private:
    void check_termination_request(wxTimerEvent& event);

    HostOptions options_;
    wxTimer termination_poll_;
};

// Destroys every window without asking; the event loop then ends. Main thread only.
void destroy_all_windows();

}  // namespace quillbird::host
