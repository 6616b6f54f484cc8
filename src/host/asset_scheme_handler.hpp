// Serves the embedded front end to the web view on the app's own origin.
#pragma once

#include "app_context/embedded_assets.hpp"

#include <wx/webview.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::host {

inline constexpr std::string_view kAppScheme = "quillbird-app";
inline constexpr std::string_view kAppOrigin = "quillbird-app://localhost";

// The URL of a page of the app: "quillbird-app://localhost/index.html".
std::string app_page_url(std::string_view page);

// The asset path a URL of the app's origin asks for ("/index.html"), or nothing for any other URL.
std::optional<std::string> asset_path_of(std::string_view url);

// The asset that answers a URL of the app's origin: its path, the page for the origin's root.
std::optional<std::string> asset_of(std::string_view url);

struct AssetAnswer
{
    std::string bytes;
    std::string mime;
};

// What the app's origin answers for a URL: the asset's bytes and type, or nothing when there is no such asset.
std::optional<AssetAnswer> answer_for(const app_context::AssetTable& assets, std::string_view url);

// wx's handler for the app's origin, for engines that take one per view (WebView2); on Linux the program registers
// the scheme with WebKit itself (platform/linux_web_engine.cpp). wx's back ends differ on who deletes the served
// file: one the web view leaves to its handler (wx's WebKitGTK back end) is freed at the next request or when the
// handler ends, so at most one file is held at a time under either.
class AssetSchemeHandler : public wxWebViewHandler
{
public:
    explicit AssetSchemeHandler(const app_context::AssetTable& assets);
    ~AssetSchemeHandler() override;
    AssetSchemeHandler(const AssetSchemeHandler&) = delete;
    AssetSchemeHandler& operator=(const AssetSchemeHandler&) = delete;

    wxFSFile* GetFile(const wxString& uri) override;

private:
    void release_served_file();

    const app_context::AssetTable& assets_;
    wxFSFile* served_ = nullptr;
    std::shared_ptr<bool> served_alive_;  // false once the web view deleted the file itself
};

}  // namespace quillbird::host
