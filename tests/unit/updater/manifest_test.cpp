/*
 * Tests reading an update manifest and choosing its download entry. parse_manifest takes either a
 * platforms object of url and signature pairs or one top-level url and signature, and it needs a
 * semantic version. It refuses duplicate keys, deep nesting and text over 1 MiB, and keeps
 * pub_date only when is_rfc3339 accepts it. entry_for takes the first of the given keys that
 * matches a platform exactly, or the single entry for any keys. platform_keys names this build's
 * keys.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

namespace quillbird::updater {
namespace {

// The platforms fragment is joined into many manifests below; the signature values are opaque text
// here.
const std::string kPlatforms = R"("platforms": {
    "windows-x86_64-nsis": {"url": "https://dl.example/setup.exe", "signature": "c2ln"},
    "linux-x86_64": {"url": "https://dl.example/app.AppImage", "signature": "c2lnMg=="},
    "linux-x86_64-deb": {"url": "https://dl.example/app.deb", "signature": "c2lnMw=="}
})";

TEST(ParseManifest, ReadsTheFieldsTheUpdaterUses)
{
    // Unknown keys such as "extra" are ignored.
    const auto manifest = parse_manifest(R"({"version": "1.10.0-rc.1", "notes": "Fixes.",
        "pub_date": "2025-03-04T05:06:07.123+01:00", "extra": [1, {"a": 2}], )"
                                         + kPlatforms + "}");
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(manifest->version_text, "1.10.0-rc.1");
    // The pre-release part is split at dots into identifiers.
    EXPECT_EQ(manifest->version.pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(manifest->notes, "Fixes.");
    EXPECT_EQ(manifest->pub_date, "2025-03-04T05:06:07.123+01:00");
    ASSERT_EQ(manifest->platforms.size(), 3u);
    // Platforms keep the order in which the manifest lists them, so index 2 is the third one
    // written.
    EXPECT_EQ(manifest->platforms[2].first, "linux-x86_64-deb");
    EXPECT_EQ(manifest->platforms[2].second.url, "https://dl.example/app.deb");
    // When platforms are given, single stays empty.
    EXPECT_FALSE(manifest->single);

    const auto single = parse_manifest(R"({"version": "2.0.0", "url": "https://dl.example/x", "signature": "c2ln"})");
    ASSERT_TRUE(single.has_value()) << single.error();
    ASSERT_TRUE(single->single);
    EXPECT_EQ(single->single->signature, "c2ln");
    // notes and pub_date are optional and stay absent when not given.
    EXPECT_FALSE(single->notes);
    EXPECT_FALSE(single->pub_date);
}

TEST(ParseManifest, RefusesMalformedManifests)
{
    // Twenty arrays deep, which is twenty-one levels once placed inside the manifest object.
    const std::string deep = std::string(20, '[') + std::string(20, ']');

    struct Row
    {
        const char* name;
        std::string text;
    };

    const Row rows[] = {
        {"not JSON", "<html>Not Found</html>"},
        {"cut off", R"({"version": "1.10.0", )"},
        {"trailing text", R"({"version": "1.10.0", "url": "https://x/y", "signature": "c2ln"} x)"},
        {"an array", R"(["1.10.0"])"},
        {"no version", "{" + kPlatforms + "}"},
        {"version not a string", R"({"version": 2, )" + kPlatforms + "}"},
        {"version not semantic", R"({"version": "v1.10.0", )" + kPlatforms + "}"},
        {"version given twice", R"({"version": "1.0.0", "version": "9.0.0", )" + kPlatforms + "}"},
        {"notes not text", R"({"version": "1.10.0", "notes": ["a"], )" + kPlatforms + "}"},
        {"pub_date not text", R"({"version": "1.10.0", "pub_date": 20250304, )" + kPlatforms + "}"},
        {"platforms not an object", R"({"version": "1.10.0", "platforms": []})"},
        {"a platform without a signature",
         R"({"version": "1.10.0", "platforms": {"linux-x86_64": {"url": "https://x"}}})"},
        {"a platform's url not text",
         R"({"version": "1.10.0", "platforms": {"linux-x86_64": {"url": 1, "signature": "c2ln"}}})"},
        {"a platform given twice",
         R"({"version": "1.10.0", "platforms": {"a": {"url": "https://x", "signature": "s"}, "a": {"url": "https://y", "signature": "s"}}})"},
        {"neither platforms nor url", R"({"version": "1.10.0"})"},
        {"url without signature", R"({"version": "1.10.0", "url": "https://x"})"},
        {"nested too deeply", R"({"version": "1.10.0", "extra": )" + deep + ", " + kPlatforms + "}"},
        {"larger than 1 MiB",
         R"({"version": "1.10.0", "notes": ")" + std::string(1024 * 1024, 'a') + "\", " + kPlatforms + "}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(parse_manifest(row.text).has_value());
    }
    // Brackets inside texts are no nesting.
    EXPECT_TRUE(parse_manifest(R"({"version": "1.10.0", "notes": ")" + deep + R"(\"[[[[[[[[[", )" + kPlatforms + "}")
                    .has_value());
}

TEST(IsRfc3339, TakesOnlyRealDatesAndTimes)
{
    struct Row
    {
        const char* text;
        bool valid;
    };

    // Each field has its own range. Leap years follow the century rule, a seconds value of 60 is
    // taken, and offsets run up to 23:59. Lower-case t and z are allowed. An offset needs its
    // colon, a fraction needs at least one digit, and no text may follow.
    const Row rows[] = {
        {"2025-03-04T05:06:07Z", true},
        {"2025-03-04t05:06:07z", true},
        {"2025-03-04T05:06:07.123456789+01:00", true},
        {"0000-01-01T00:00:00-23:59", true},
        {"2024-02-29T12:00:00Z", true},  // a leap year
        {"2000-02-29T12:00:00Z", true},  // a century that is a leap year
        {"2023-12-31T23:59:60Z", true},  // a leap second
        {"2025-04-30T23:59:59-00:00", true},
        {"2024-13-45T25:61:61Z", false},
        {"2025-00-10T00:00:00Z", false},
        {"2025-01-00T00:00:00Z", false},
        {"2025-01-32T00:00:00Z", false},
        {"2025-04-31T00:00:00Z", false},
        {"2023-02-29T00:00:00Z", false},  // not a leap year
        {"1900-02-29T00:00:00Z", false},  // a century that is not
        {"2025-03-04T24:00:00Z", false},
        {"2025-03-04T05:60:00Z", false},
        {"2025-03-04T05:06:61Z", false},
        {"2025-03-04T05:06:07+24:00", false},
        {"2025-03-04T05:06:07+01:60", false},
        {"2025-03-04T05:06:07+0100", false},
        {"2025-03-04T05:06:07.Z", false},
        {"2025-03-04T05:06:07", false},
        {"2025-03-04 05:06:07Z", false},
        {"2025-03-04T05:06:07Z ", false},
        {"2025-3-04T05:06:07Z", false},
        {"March 4th", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(is_rfc3339(row.text), row.valid);
    }
}

TEST(ParseManifest, TakesAPubDateThatIsNoRealTimeAsAbsent)
{
    // A pub_date that is text but not RFC 3339 leaves the field empty instead of refusing the
    // manifest.
    for (const char* date : {"2024-13-45T25:61:61Z", "2025-03-04T05:06:07", "March 4th"}) {
        SCOPED_TRACE(date);
        // In fmt, doubled braces stand for literal braces.
        const auto manifest =
            parse_manifest(fmt::format(R"({{"version": "1.10.0", "pub_date": "{}", {}}})", date, kPlatforms));
        ASSERT_TRUE(manifest.has_value()) << manifest.error();
        EXPECT_EQ(manifest->pub_date, std::nullopt);
    }
}

TEST(EntryFor, TakesTheMostSpecificKeyThePlatformsHave)
{
    const auto manifest = parse_manifest(R"({"version": "1.10.0", )" + kPlatforms + "}").value();

    struct Row
    {
        const char* name;
        std::vector<std::string> keys;
        const char* url;  // nullptr: no entry
    };

    // Keys come most specific first, and the first one that matches exactly wins.
    const Row rows[] = {
        {"with installer kind", {"linux-x86_64-deb", "linux-x86_64"}, "https://dl.example/app.deb"},
        {"falls back to os and architecture", {"linux-x86_64-rpm", "linux-x86_64"}, "https://dl.example/app.AppImage"},
        {"Windows installer", {"windows-x86_64-nsis", "windows-x86_64"}, "https://dl.example/setup.exe"},
        {"no entry for this platform", {"darwin-aarch64-app", "darwin-aarch64"}, nullptr},
        {"keys match exactly", {"LINUX-x86_64-deb", "linux-x86_64-de"}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto entry = entry_for(manifest, row.keys);
        ASSERT_EQ(entry.has_value(), row.url != nullptr);
        if (entry) {
            EXPECT_EQ(entry->url, row.url);
        }
    }
    const auto single = parse_manifest(R"({"version": "2.0.0", "url": "https://dl.example/x", "signature": "c2ln"})");
    // A manifest with a single entry answers for any keys.
    EXPECT_EQ(entry_for(single.value(), std::vector<std::string>{"anything"}).value().url, "https://dl.example/x");
}

TEST(PlatformKeys, NameThisBuildsDebianPackageFirst)
{
    const auto keys = platform_keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0].starts_with("linux-")) << keys[0];
    // The first key is the second with "-deb" added.
    EXPECT_EQ(keys[0], keys[1] + "-deb");
#if defined(__x86_64__)
    // The exact architecture is only checked on x86_64 builds.
    EXPECT_EQ(keys[1], "linux-x86_64");
#endif
}

}  // namespace
}  // namespace quillbird::updater
