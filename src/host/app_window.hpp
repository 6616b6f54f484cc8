// A top-level window owning one web view that shows a page of the app's own origin.
#pragma once

#include "app_context/app_context.hpp"

#include <wx/frame.h>
#include <wx/webview.h>

#include <string>

namespace quillbird::host {

class AppWindow : public wxFrame
{
public:
    AppWindow(const app_context::WindowConfig& config, const app_context::AssetTable& assets, const wxIcon& icon);

    const std::string& label() const { return label_; }

    wxWebView* web_view() const { return web_view_; }

private:
    void refuse_foreign_navigation(wxWebViewEvent& event);
    void refuse_new_window(wxWebViewEvent& event);

    std::string label_;
    wxWebView* web_view_ = nullptr;
};

// The default window icon from its 32 x 32 RGBA pixels.
wxIcon icon_from_rgba(std::span<const unsigned char, app_context::kDefaultIconBytes> rgba);

}  // namespace quillbird::host
