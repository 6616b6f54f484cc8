/*
 * Builds the top-level frame that hosts one web view and keeps that view on its page of the app
 * origin, routing lifecycle and navigation decisions through the caller's hooks. The constructor
 * creates the view, gives it an asset handler where the platform needs one, sizes the frame, binds
 * events and runs prepare_web_view, and only then loads the page. A close request may be vetoed by
 * may_close. An accepted close marks the window as closing, reports destroyed, and leaves deletion
 * to wx, while on_destroy reports a destruction that came without a close. find_window looks up
 * windows by label among the top-level windows.
 */
#include "host/app_window.hpp"

#include "host/asset_scheme_handler.hpp"
#include "host/platform/web_engine.hpp"
#include "logging/log.hpp"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <cstdlib>

namespace quillbird::host {

namespace {

long frame_style(const app_context::WindowConfig& config)
{
    long style = wxDEFAULT_FRAME_STYLE;
    if (!config.resizable) {
        // A window of fixed size has nothing to maximize to.
        style &= ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX);
    }
    if (config.always_on_top) {
        style |= wxSTAY_ON_TOP;
    }
    return style;
}

}  // namespace

AppWindow::AppWindow(const app_context::WindowConfig& config,
                     const app_context::AssetTable& assets,
                     const wxIcon& icon,
                     WindowHooks hooks)
    : wxFrame(
        nullptr, wxID_ANY, wxString::FromUTF8(config.title), wxDefaultPosition, wxDefaultSize, frame_style(config))
    , label_(config.label)
    , page_path_("/" + config.page)
    , hooks_(std::move(hooks))
{
    SetIcon(icon);
    web_view_ = wxWebView::New();
    // When the platform already serves the assets to every view, no handler is added. Otherwise
    // this view gets its own AssetSchemeHandler, registered between New and Create.
    if (!platform::serve_assets_to_every_view(assets)) {
        web_view_->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new AssetSchemeHandler(assets)));
    }
    web_view_->Create(this, wxID_ANY, wxWebViewDefaultURLStr);
    web_view_->EnableContextMenu(false);
    web_view_->EnableAccessToDevTools(false);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(web_view_, 1, wxEXPAND);
    SetSizer(sizer);

    // Converts the configured size from DIPs to pixels, so 800 x 600 becomes 1200 x 900 at 150%
    // scaling.
    const wxSize client = FromDIP(wxSize(config.width, config.height));
    SetClientSize(client);
    // Pinning the minimum and maximum to the same client size keeps a fixed window from being
    // resized by any means.
    if (!config.resizable) {
        SetMinClientSize(client);
        SetMaxClientSize(client);
    }
    if (config.center) {
        Centre();
    }

    // The handlers are bound before LoadURL so that the very first navigation is already checked.
    web_view_->Bind(wxEVT_WEBVIEW_NAVIGATING, &AppWindow::keep_on_own_page, this);
    web_view_->Bind(wxEVT_WEBVIEW_NEWWINDOW, &AppWindow::refuse_new_window, this);
    Bind(wxEVT_CLOSE_WINDOW, &AppWindow::on_close_request, this);
    Bind(wxEVT_DESTROY, &AppWindow::on_destroy, this);

    // Runs after the bindings and before the load, so scripts it adds apply to the first page.
    if (hooks_.prepare_web_view) {
        hooks_.prepare_web_view(*this);
    }
    web_view_->LoadURL(wxString::FromUTF8(app_page_url(config.page)));
}

void AppWindow::on_close_request(wxCloseEvent& event)
{
    // Only a request that can be vetoed asks may_close. A forced close, or a window with no hook,
    // always goes ahead.
    if (event.CanVeto() && hooks_.may_close && !hooks_.may_close(*this)) {
        event.Veto();
        return;
    }
    close_now();
}

void AppWindow::close_now()
{
    // Gone from here on: what is kept for its label is let go now, before a window built again under that label
    // keeps anything of its own there.
    closing_ = true;
    // closing_ is already set, so find_window skips this window even while the hook runs.
    if (hooks_.destroyed) {
        hooks_.destroyed(label_);
    }
    Destroy();
}

void AppWindow::on_destroy(wxWindowDestroyEvent& event)
{
    // Reports only the frame's own destruction, and only when close_now has not already reported
    // it, so destroyed fires at most once.
    if (event.GetWindow() == this && !closing_ && hooks_.destroyed) {
        hooks_.destroyed(label_);
    }
    event.Skip();
}

AppWindow* find_window(std::string_view label)
{
    for (wxWindow* top : wxTopLevelWindows) {
        auto* window = dynamic_cast<AppWindow*>(top);
        // A window that wx is deleting, or that has accepted a close, is treated as absent.
        if (window != nullptr && !window->IsBeingDeleted() && !window->closing() && window->label() == label) {
            return window;
        }
    }
    return nullptr;
}

// The page changes its route in the URL fragment only; any other address, a relative link included, would leave
// the window without its page.
void AppWindow::keep_on_own_page(wxWebViewEvent& event)
{
    const std::string url = event.GetURL().utf8_string();
    if (url == wxWebViewDefaultURLStr || asset_path_of(url) == page_path_) {
        return;
    }
    event.Veto();
    // Another path on the app origin is only logged, while an off-origin address goes to
    // open_externally.
    if (asset_path_of(url)) {
        logging::warn(logging::target::kHost, "navigation away from the page refused: {}", url);
    } else if (hooks_.open_externally) {
        hooks_.open_externally(url);
    }
}

void AppWindow::refuse_new_window(wxWebViewEvent& event)
{
    // Every new-window request is refused, including one on the app origin, and its URL is handed
    // to open_externally.
    event.Veto();
    if (hooks_.open_externally) {
        hooks_.open_externally(event.GetURL().utf8_string());
    }
}

wxIcon icon_from_rgba(std::span<const unsigned char, app_context::kDefaultIconBytes> rgba)
{
    constexpr int size = app_context::kDefaultIconSize;
    constexpr int pixels = size * size;
    // wxImage takes ownership of malloc'ed planes: colour and alpha apart.
    auto* rgb = static_cast<unsigned char*>(std::malloc(pixels * 3));
    auto* alpha = static_cast<unsigned char*>(std::malloc(pixels));
    // Splits pixel i at rgba[4i] to rgba[4i+3] into three colour bytes at rgb[3i] and one alpha
    // byte at alpha[i].
    for (int i = 0; i < pixels; ++i) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
        alpha[i] = rgba[i * 4 + 3];
    }
    wxImage image(size, size, rgb, alpha);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

}  // namespace quillbird::host
