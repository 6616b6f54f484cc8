#include "host/asset_scheme_handler.hpp"

#include <wx/filesys.h>
#include <wx/mstream.h>

namespace quillbird::host {

namespace {

struct OwnedBytes
{
    std::string bytes;
};

// A memory stream that owns what it reads from; the web view keeps the file after GetFile returns.
class OwningMemoryStream
    : private OwnedBytes
    , public wxMemoryInputStream
{
public:
    explicit OwningMemoryStream(std::string bytes)
        : OwnedBytes{std::move(bytes)}
        , wxMemoryInputStream(OwnedBytes::bytes.data(), OwnedBytes::bytes.size())
    {}
};

}  // namespace

std::string app_page_url(std::string_view page)
{
    return std::string(kAppOrigin) + "/" + std::string(page);
}

std::optional<std::string> asset_path_of(std::string_view url)
{
    const std::string_view origin = kAppOrigin;
    if (!url.starts_with(origin)) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(origin.size());
    if (rest.empty()) {
        return "/";
    }
    if (rest.front() != '/') {
        return std::nullopt;  // "quillbird-app://localhost.evil/..." or a port
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    return std::string(rest);
}

AssetSchemeHandler::AssetSchemeHandler(const app_context::AssetTable& assets)
    : wxWebViewHandler(wxString(std::string(kAppScheme)))
    , assets_(assets)
{}

wxFSFile* AssetSchemeHandler::GetFile(const wxString& uri)
{
    const auto path = asset_path_of(uri.utf8_string());
    if (!path) {
        return nullptr;
    }
    const std::string asset = *path == "/" ? "/index.html" : *path;
    auto bytes = assets_.get(asset);
    if (!bytes) {
        return nullptr;
    }
    const std::string mime(app_context::asset_mime_type(asset));
    return new wxFSFile(
        new OwningMemoryStream(std::move(*bytes)), uri, wxString::FromUTF8(mime), wxString(), wxDateTime::Now());
}

}  // namespace quillbird::host
