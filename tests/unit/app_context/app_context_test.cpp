/*
 * Checks the fixed application context: product identity, the single main window, plugin settings,
 * the built-in window icon, and strict version parsing. Each context is built from an empty asset
 * table, so only the built-in settings are under test.
 */
#include "app_context/app_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillbird::app_context {
namespace {

// An empty entry list with one hash string is enough to build a context.
AppContext context()
{
    return generate_app_context(AssetTable({}, "'sha256-x'"));
}

TEST(AppContext, HasTheIdentityAndPackageInformation)
{
    const auto ctx = context();
    EXPECT_EQ(ctx.product_name, "Quillbird Desktop");
    EXPECT_EQ(ctx.package_info.name, "Quillbird Desktop");
    EXPECT_EQ(ctx.package_info.version_text, "1.9.0");
    EXPECT_EQ(ctx.package_info.version, (SemVer{1, 9, 0}));
    EXPECT_EQ(ctx.package_info.package_name, "quillbird-desktop");
    EXPECT_EQ(ctx.package_info.description, "Quillbird Desktop app for filling PDFs from Windows Explorer");
    // Only checks that an identifier is present, not its value.
    EXPECT_FALSE(ctx.identifier.empty());
}

TEST(AppContext, ConfiguresExactlyTheMainWindow)
{
    const auto ctx = context();
    ASSERT_EQ(ctx.windows.size(), 1u);
    const auto& main = ctx.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Quillbird Desktop");
    EXPECT_EQ(main.width, 500);
    EXPECT_EQ(main.height, 650);
    EXPECT_TRUE(main.center);
    EXPECT_FALSE(main.resizable);
    EXPECT_FALSE(main.always_on_top);
    EXPECT_TRUE(main.file_drops);
    EXPECT_FALSE(main.zoom_hotkeys);
}

TEST(AppContext, PluginSettings)
{
    const auto ctx = context();
    EXPECT_EQ(ctx.deep_link.desktop_schemes, std::vector<std::string>{"quillbird"});
    ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
    // Only the end of the update endpoint is checked, so the host part may change freely.
    EXPECT_TRUE(ctx.updater.endpoints.front().ends_with("/releases/latest/download/latest.json"));
    EXPECT_EQ(ctx.updater.windows_install_mode, "passive");
}

TEST(AppContext, DefaultIconIsOpaque32By32Rgba)
{
    const auto icon = default_window_icon();
    // 32 × 32 pixels × 4 bytes is 4096. The alpha bytes sit at indexes 3, 7, 11 and so on, so the
    // loop steps by 4 from 3.
    ASSERT_EQ(icon.size(), 32u * 32u * 4u);
    for (std::size_t alpha = 3; alpha < icon.size(); alpha += 4) {
        ASSERT_EQ(icon[alpha], 255) << "pixel " << alpha / 4;
    }
    // At least one byte differs from the first, so the icon is not a single flat value.
    EXPECT_FALSE(std::all_of(icon.begin(), icon.end(), [&icon](unsigned char b) { return b == icon[0]; }));
}

TEST(ParseSemver, AcceptsOnlyThreePlainNumbers)
{
    struct Row
    {
        const char* text;
        std::optional<SemVer> expected;
    };

    // Exactly three dot-separated decimal parts are accepted. A leading zero, an empty part, a
    // letter or a "v" prefix rejects the text.
    const Row rows[] = {
        {"1.9.0", SemVer{1, 9, 0}},
        {"0.0.0", SemVer{0, 0, 0}},
        {"10.20.300", SemVer{10, 20, 300}},
        {"1.9", std::nullopt},
        {"1.9.0.1", std::nullopt},
        {"01.9.0", std::nullopt},
        {"1.9.x", std::nullopt},
        {"1..0", std::nullopt},
        {"", std::nullopt},
        {"v1.9.0", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_semver(row.text), row.expected);
    }
    // Parts compare as numbers: 1.9.0 sorts before 1.10.0, although "9" sorts after "10" as text.
    EXPECT_LT(*parse_semver("1.9.0"), *parse_semver("1.10.0"));
}

}  // namespace
}  // namespace quillbird::app_context
