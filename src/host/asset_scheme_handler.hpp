// Serves the embedded front end to the web view on the app's own origin.
#pragma once

#include "app_context/embedded_assets.hpp"

#include <wx/webview.h>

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

class AssetSchemeHandler : public wxWebViewHandler
{
public:
    explicit AssetSchemeHandler(const app_context::AssetTable& assets);

    wxFSFile* GetFile(const wxString& uri) override;

private:
    const app_context::AssetTable& assets_;
};

}  // namespace quillbird::host
