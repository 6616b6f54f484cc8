// The front end's files, stored brotli-compressed in the executable and expanded on request.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::app_context {

struct CompressedAsset
{
    std::string_view path;  // request path, "/index.html"
    std::span<const unsigned char> data;
};

class AssetTable
{
public:
    AssetTable(std::span<const CompressedAsset> entries, std::string_view every_page_script_hash);

    // The expanded bytes of the entry whose path matches exactly, or nothing.
    std::optional<std::string> get(std::string_view path) const;

    std::span<const CompressedAsset> entries() const { return entries_; }

    // Calls fn(path, expanded bytes) for every entry, in table order.
    template <typename Fn>
    void for_each(Fn&& fn) const
    {
        for (const auto& entry : entries_) {
            fn(entry.path, get(entry.path).value_or(std::string()));
        }
    }

    // Content-Security-Policy hash sources for a page: the every-page hashes, then the page's own (none).
    std::vector<std::string> csp_hashes(std::string_view page_path) const;

private:
    std::span<const CompressedAsset> entries_;
    std::string_view every_page_script_hash_;
};

// Brotli-expands a buffer; nothing when it is not a complete brotli stream.
std::optional<std::string> brotli_expand(std::span<const unsigned char> compressed);

// The content type the web view must be told for an asset path.
std::string_view asset_mime_type(std::string_view path);

// The table generated from the front-end build at build time.
AssetTable embedded_asset_table();

}  // namespace quillbird::app_context
