/*
 * Tests that the asset scheme handler serves a brotli-compressed page as its full uncompressed
 * bytes, and that the files it hands out neither pile up nor get freed twice. The fixture
 * compresses one 1 MiB page of 'x' and puts it in a one-entry asset table. Each test asks a fresh
 * handler for the same URL many times. The first test leaves every returned file undeleted and
 * measures the heap with mallinfo2. The second deletes every result itself, including the result
 * for a path that is not in the table.
 */
#include "host/asset_scheme_handler.hpp"

#include <gtest/gtest.h>
#include <wx/filesys.h>

#include <brotli/encode.h>
#include <malloc.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quillbird::host {
namespace {

constexpr std::size_t kAssetBytes = 1024 * 1024;

std::vector<unsigned char> brotli_compress(const std::string& bytes)
{
    // The buffer is sized for the encoder's worst case for this input; size goes in as that
    // capacity and comes back as the compressed length, which the resize then trims to.
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    std::size_t size = out.size();
    // Quality 1 is brotli's fast low-effort setting, which keeps compressing the 1 MiB page cheap.
    const bool done = BrotliEncoderCompress(1,
                                            BROTLI_DEFAULT_WINDOW,
                                            BROTLI_MODE_GENERIC,
                                            bytes.size(),
                                            reinterpret_cast<const uint8_t*>(bytes.data()),
                                            &size,
                                            out.data());
    EXPECT_TRUE(done);
    out.resize(size);
    return out;
}

std::size_t heap_in_use()
{
    const auto info = mallinfo2();
    // Large blocks such as the 1 MiB page may be mmapped, and those show up only in hblkhd, so
    // both counts are summed.
    return info.uordblks + info.hblkhd;
}

// One page the size of the front end's script.
class AssetSchemeHandlerTest : public ::testing::Test
{
protected:
    const std::vector<unsigned char> page = brotli_compress(std::string(kAssetBytes, 'x'));
    const std::array<app_context::CompressedAsset, 1> entries = {{{"/index.html", page}}};
    const app_context::AssetTable table{entries, ""};
};

// WebKitGTK under wx 3.2 reads the served file and never deletes it.
TEST_F(AssetSchemeHandlerTest, FilesTheWebViewKeepsAreFreedSoMemoryStaysFlat)
{
    AssetSchemeHandler handler(table);
    // This first request comes before the baseline, so any one-time allocations it makes are not
    // counted against the loop.
    ASSERT_NE(handler.GetFile("quillbird-app://localhost/index.html"), nullptr);
    const std::size_t before = heap_in_use();

    for (int load = 0; load < 100; ++load) {
        wxFSFile* file = handler.GetFile("quillbird-app://localhost/index.html");
        ASSERT_NE(file, nullptr);
        // A length equal to kAssetBytes shows the stream is the decompressed page, not the
        // compressed bytes.
        ASSERT_EQ(file->GetStream()->GetLength(), static_cast<wxFileOffset>(kAssetBytes));
    }

    // Kept files would hold 100 MiB; one file held at a time is 1 MiB.
    EXPECT_LT(heap_in_use(), before + 16 * kAssetBytes);
}

TEST_F(AssetSchemeHandlerTest, FilesTheWebViewDeletesItselfAreNotFreedTwice)
{
    AssetSchemeHandler handler(table);
    for (int load = 0; load < 3; ++load) {
        delete handler.GetFile("quillbird-app://localhost/index.html");
    }
    // Deleting the result for a path not in the table must be harmless as well.
    delete handler.GetFile("quillbird-app://localhost/missing.js");
}

}  // namespace
}  // namespace quillbird::host
