#include "host/desktop_app.hpp"

#include "host/platform/termination.hpp"

#include <wx/window.h>

namespace quillbird::host {

DesktopApp::DesktopApp(HostOptions options)
    : options_(std::move(options))
{}

bool DesktopApp::OnInit()
{
    // The base class would parse the command line and refuse a PDF path; arguments are the program's own business.
    SetAppDisplayName(wxString::FromUTF8(options_.context.product_name));
    options_.windows.open_start_windows();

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

void DesktopApp::check_termination_request(wxTimerEvent& /*event*/)
{
    if (platform::termination_requested()) {
        termination_poll_.Stop();
        destroy_all_windows();
    }
}

void destroy_all_windows()
{
    for (wxWindow* top : wxTopLevelWindows) {
        top->Destroy();
    }
}

}  // namespace quillbird::host
