#include "host/desktop_app.hpp"

#include "host/platform/termination.hpp"
#include "host/smoke_probe.hpp"

#include <wx/window.h>

namespace quillbird::host {

DesktopApp::DesktopApp(HostOptions options)
    : options_(std::move(options))
{}

bool DesktopApp::OnInit()
{
    // The base class would parse the command line and refuse a PDF path; arguments are the program's own business.
    SetAppDisplayName(wxString::FromUTF8(options_.context.product_name));
    default_icon_ = icon_from_rgba(options_.context.default_window_icon);
    create_configured_windows();

    platform::install_termination_request_handler();
    termination_poll_.Bind(wxEVT_TIMER, &DesktopApp::check_termination_request, this);
    termination_poll_.Start(200);

    CallAfter([this] {
        if (options_.setup_hook) {
            options_.setup_hook();
        }
    });
    return true;
}

AppWindow* DesktopApp::window(std::string_view label) const
{
    for (wxWindow* top : wxTopLevelWindows) {
        if (auto* app_window = dynamic_cast<AppWindow*>(top); app_window && app_window->label() == label) {
            return app_window;
        }
    }
    return nullptr;
}

void DesktopApp::create_configured_windows()
{
    for (const auto& config : options_.context.windows) {
        auto* created = new AppWindow(config, options_.context.assets, default_icon_);
        attach_smoke_probe_if_requested(*created);
        created->Show();
        created->Raise();
    }
}

void DesktopApp::check_termination_request(wxTimerEvent& /*event*/)
{
    if (!platform::termination_requested()) {
        return;
    }
    termination_poll_.Stop();
    for (wxWindow* top : wxTopLevelWindows) {
        top->Destroy();  // the event loop ends with the last window
    }
}

}  // namespace quillbird::host
