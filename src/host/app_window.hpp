// A top-level window owning one web view that shows a page of the app's own origin.
#pragma once

#include "app_context/app_context.hpp"

#include <wx/frame.h>
#include <wx/webview.h>

#include <functional>
#include <string>
#include <string_view>

namespace quillbird::host {

class AppWindow;

struct WindowHooks
{
    // Asked when the user closes the window; false keeps it open.
    std::function<bool(AppWindow&)> may_close;
    // The window is going away: once, when it accepts its close, or when it is destroyed without a close request.
    std::function<void(const std::string& label)> destroyed;
    // An address off the app's origin that the page tried to open, in its window or a new one: links may go to
    // the system browser; the window itself stays on the app's page.
    std::function<void(const std::string& url)> open_externally;
    // Runs once the web view exists and before the page loads: scripts and handlers the page needs.
    std::function<void(AppWindow&)> prepare_web_view;
};

class AppWindow : public wxFrame
{
public:
    AppWindow(const app_context::WindowConfig& config,
              const app_context::AssetTable& assets,
              const wxIcon& icon,
              WindowHooks hooks);

    const std::string& label() const { return label_; }

    // It accepted a close request and waits for its deletion, which wx leaves to the next idle: for the registry it
    // is gone already, so a launch meanwhile builds a new one instead of handing its PDF or link to this page.
    bool closing() const { return closing_; }

    // Leaves the registry at once; wx deletes the window at the next idle.
    void close_now();

    wxWebView* web_view() const { return web_view_; }

private:
    void keep_on_own_page(wxWebViewEvent& event);
    void refuse_new_window(wxWebViewEvent& event);
    void on_close_request(wxCloseEvent& event);
    void on_destroy(wxWindowDestroyEvent& event);

    std::string label_;
    std::string page_path_;
    WindowHooks hooks_;
    wxWebView* web_view_ = nullptr;
    bool closing_ = false;
};

// The open window with this label, or null; a closing one is not open. Main thread only.
AppWindow* find_window(std::string_view label);

// The default window icon from its 32 x 32 RGBA pixels.
wxIcon icon_from_rgba(std::span<const unsigned char, app_context::kDefaultIconBytes> rgba);

}  // namespace quillbird::host
