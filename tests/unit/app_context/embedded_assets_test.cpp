/*
 * Checks the table of Brotli-compressed web assets served to the web view. Entries are found by
 * exact path and expanded on lookup, visited in table order, and given the table's single script
 * hash for the content security policy. A local compress helper builds real Brotli streams so the
 * tests exercise the real decoder. brotli_expand and asset_mime_type are also checked on their
 * own.
 */
#include "app_context/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

namespace quillbird::app_context {
namespace {

// Sizes the buffer to Brotli's worst-case bound; the encoder then writes the real output length
// back into size, and the vector is trimmed to it.
std::vector<unsigned char> compress(const std::string& text)
{
    size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<unsigned char> out(size);
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY,
                          BROTLI_DEFAULT_WINDOW,
                          BROTLI_MODE_GENERIC,
                          text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()),
                          &size,
                          out.data());
    out.resize(size);
    return out;
}

class AssetTableTest : public ::testing::Test
{
protected:
    const std::string page = "<!doctype html><title>Quillbird</title><div id=\"root\"></div>";
    // 200,000 bytes plus a short tail, which expands to more than one chunk of output.
    const std::string script = std::string(200'000, 'x') + "console.log(1)";  // expands past one chunk
    const std::vector<unsigned char> compressed_page = compress(page);
    const std::vector<unsigned char> compressed_script = compress(script);
    // The compressed vectors and this array must be declared before table, which is built from
    // them.
    const CompressedAsset entries[2] = {
        {"/index.html", compressed_page},
        {"/assets/index-abcdefgh.js", compressed_script},
    };
    const AssetTable table{entries, "'sha256-AAAA'"};
};

TEST_F(AssetTableTest, ExpandsAnEntryFoundByItsExactPath)
{
    EXPECT_EQ(table.get("/index.html"), page);
    EXPECT_EQ(table.get("/assets/index-abcdefgh.js"), script);
}

TEST_F(AssetTableTest, AnythingButAnExactPathIsNotFound)
{
    // Lookup does no normalization: a missing leading slash, a trailing slash, a case change, a
    // query, the root and the empty string all miss.
    for (const char* path : {"index.html", "/index.html/", "/INDEX.HTML", "/index.html?x=1", "/", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(table.get(path).has_value());
    }
}

TEST_F(AssetTableTest, IteratesEveryEntryInTableOrder)
{
    std::vector<std::pair<std::string, std::string>> seen;
    table.for_each([&seen](std::string_view path, const std::string& bytes) { seen.emplace_back(path, bytes); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("/index.html"), page));
    // Only the second entry's path is compared, which keeps a 200 KB string out of any failure
    // message.
    EXPECT_EQ(seen[1].first, "/assets/index-abcdefgh.js");
}

TEST_F(AssetTableTest, EveryPageGetsTheScriptHashAndNoOwnHashes)
{
    // A page gets just the table-wide hash and nothing of its own.
    EXPECT_EQ(table.csp_hashes("/index.html"), std::vector<std::string>{"'sha256-AAAA'"});
}

TEST(BrotliExpand, RefusesTruncatedOrForeignData)
{
    auto compressed = compress(std::string(10'000, 'q'));
    // Cutting the stream in half leaves it ending mid-stream, so expansion must fail rather than
    // return partial text.
    compressed.resize(compressed.size() / 2);
    EXPECT_FALSE(brotli_expand(compressed).has_value());
    const std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'b', 'r'};
    EXPECT_FALSE(brotli_expand(garbage).has_value());
}

TEST(AssetMimeType, TellsTheWebViewWhatEachFileIs)
{
    struct Row
    {
        const char* path;
        const char* mime;
    };

    // An extension that is not recognized falls back to application/octet-stream.
    for (const Row& row : {Row{"/index.html", "text/html"},
                           Row{"/assets/index-abcdefgh.js", "text/javascript"},
                           Row{"/assets/index-abcdefgh.css", "text/css"},
                           Row{"/app-icon.png", "image/png"},
                           Row{"/unknown.bin", "application/octet-stream"}}) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(asset_mime_type(row.path), row.mime);
    }
}

}  // namespace
}  // namespace quillbird::app_context
