/*
 * Serves the front end's embedded files. AssetTable finds an entry by exact path with a linear
 * scan and expands its brotli data on every request, with no cache. brotli_expand decodes a whole
 * stream in 64 KiB chunks, and asset_mime_type picks a content type from the extension.
 */
#include "app_context/embedded_assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace quillbird::app_context {

AssetTable::AssetTable(std::span<const CompressedAsset> entries, std::string_view every_page_script_hash)
    : entries_(entries)
    , every_page_script_hash_(every_page_script_hash)
{}

// The first matching entry wins; a corrupt entry yields nothing, just as a missing path does.
std::optional<std::string> AssetTable::get(std::string_view path) const
{
    for (const auto& entry : entries_) {
        if (entry.path == path) {
            return brotli_expand(entry.data);
        }
    }
    return std::nullopt;
}

// The page path is ignored, so every page gets the same single hash.
std::vector<std::string> AssetTable::csp_hashes(std::string_view /*page_path*/) const
{
    return {std::string(every_page_script_hash_)};
}

std::optional<std::string> brotli_expand(std::span<const unsigned char> compressed)
{
    // The unique_ptr destroys the decoder on every return path.
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    std::string expanded;
    std::array<uint8_t, 64 * 1024> chunk{};
    size_t available_in = compressed.size();
    const uint8_t* next_in = compressed.data();
    // Each pass decodes into the chunk and appends what was written; NEEDS_MORE_OUTPUT means the
    // chunk filled, so the loop goes round again. Example: 150 KiB of output takes three passes,
    // 64 + 64 + 22.
    while (true) {
        size_t available_out = chunk.size();
        uint8_t* next_out = chunk.data();
        const auto result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        expanded.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            return expanded;
        }
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            return std::nullopt;  // an error, or input that ends mid-stream
        }
    }
}

std::string_view asset_mime_type(std::string_view path)
{
    // The suffix match is case-sensitive: "INDEX.HTML" falls through to application/octet-stream.
    if (path.ends_with(".html")) {
        return "text/html";
    }
    if (path.ends_with(".js")) {
        return "text/javascript";
    }
    if (path.ends_with(".css")) {
        return "text/css";
    }
    if (path.ends_with(".png")) {
        return "image/png";
    }
    return "application/octet-stream";
}

}  // namespace quillbird::app_context
