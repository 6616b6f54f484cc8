#include "host/asset_scheme_handler.hpp"

#include <wx/filesys.h>
#include <wx/mstream.h>

#include <memory>

namespace quillbird::host {

namespace {

struct OwnedBytes
{
    std::string bytes;
};

// A memory stream that owns what it reads from; the web view keeps the file after GetFile returns. `alive` turns
// false when the stream is deleted, with the file that holds it.
class OwningMemoryStream
    : private OwnedBytes
    , public wxMemoryInputStream
{
public:
    OwningMemoryStream(std::string bytes, std::shared_ptr<bool> alive)
        : OwnedBytes{std::move(bytes)}
        , wxMemoryInputStream(OwnedBytes::bytes.data(), OwnedBytes::bytes.size())
        , alive_(std::move(alive))
    {}

    ~OwningMemoryStream() override { *alive_ = false; }

    OwningMemoryStream(const OwningMemoryStream&) = delete;
    OwningMemoryStream& operator=(const OwningMemoryStream&) = delete;

private:
    std::shared_ptr<bool> alive_;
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

std::optional<std::string> asset_of(std::string_view url)
{
    auto path = asset_path_of(url);
    if (path && *path == "/") {
        return "/index.html";
    }
    return path;
}

std::optional<AssetAnswer> answer_for(const app_context::AssetTable& assets, std::string_view url)
{
    const auto asset = asset_of(url);
    auto bytes = asset ? assets.get(*asset) : std::nullopt;
    if (!bytes) {
        return std::nullopt;
    }
    return AssetAnswer{std::move(*bytes), std::string(app_context::asset_mime_type(*asset))};
}

AssetSchemeHandler::AssetSchemeHandler(const app_context::AssetTable& assets)
    : wxWebViewHandler(wxString(std::string(kAppScheme)))
    , assets_(assets)
{}

AssetSchemeHandler::~AssetSchemeHandler()
{
    release_served_file();
}

// wx 3.2's WebKitGTK back end copies the file's bytes at once and never deletes the file; a back end that deletes
// it itself leaves the flag false.
void AssetSchemeHandler::release_served_file()
{
#ifdef __WXGTK__
    if (served_alive_ && *served_alive_) {
        delete served_;
    }
#endif
    served_ = nullptr;
    served_alive_.reset();
}

wxFSFile* AssetSchemeHandler::GetFile(const wxString& uri)
{
    release_served_file();
    auto answer = answer_for(assets_, uri.utf8_string());
    if (!answer) {
        return nullptr;
    }
    served_alive_ = std::make_shared<bool>(true);
    served_ = new wxFSFile(new OwningMemoryStream(std::move(answer->bytes), served_alive_),
                           uri,
                           wxString::FromUTF8(answer->mime),
                           wxString(),
                           wxDateTime::Now());
    return served_;
}

}  // namespace quillbird::host
