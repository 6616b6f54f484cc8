/*
 * Tests how a GitHub release answer becomes ReleaseNotes, and how ReleaseNotes go to and from
 * their stored JSON form. notes_from_answer chains a strict decode into GitHubRelease with
 * release_notes_from_github. That call strips one leading lower-case v from the tag, turns CRLF
 * into LF, drops the page's own lines and trims Unicode white space off the body's ends. A line is
 * dropped only when, once trimmed, it equals "## What's New in v" plus the version or starts with
 * the assets pointer. Reading stored JSON accepts a missing or null date, extra keys and a
 * three-element array, but not wrong types.
 */
#include "release_notes/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbird::release_notes {
namespace {

// The answer body decoded and cleaned, or nothing when it does not decode.
std::optional<ReleaseNotes> notes_from_answer(std::string_view body)
{
    // decode_body gives an empty result on malformed JSON, trailing data, a second top-level
    // value, a duplicated known key or a field of the wrong type, as the last rows show;
    // duplicated unknown keys pass.
    auto release = api::json::decode_body<GitHubRelease>(body);
    if (!release) {
        return std::nullopt;
    }
    // The decoded release is moved in; cleaning the tag and the body happens there.
    return release_notes_from_github(std::move(*release));
}

// Builds an answer with a fixed publication date, so rows differ only in tag and body.
std::string answer_with(std::string_view tag, const nlohmann::json& body)
{
    return nlohmann::json{{"tag_name", tag}, {"body", body}, {"published_at", "2026-01-15T09:30:00Z"}}.dump();
}

// A body in the page's own layout with CRLF line ends: the heading line, the notes, and the assets
// pointer line, of which only the notes survive.
const std::string kPageBody = "## What's New in v1.5.3\r\n\r\n- Fixed the upload\r\n\r\n"
                              "See the assets to download this version and install.\r\n";

TEST(ReleaseNotesFromAnswer, DecodesStrictlyAndDropsThePageLines)
{
    struct Row
    {
        std::string name;
        std::string answer;
        std::optional<ReleaseNotes> notes;  // nothing: the answer does not decode
    };

    // Every row built with answer_with carries this date.
    const std::optional<std::string> published = "2026-01-15T09:30:00Z";
    // Worked case: tag "vv1.5.3" loses one v and becomes version "v1.5.3", so the heading that now
    // matches is "## What's New in vv1.5.3", and the one naming v1.5.3 stays. A tag without v
    // still matches a heading with v, because the heading always adds one.
    const std::vector<Row> rows = {
        {"CRLF page body", answer_with("v1.5.3", kPageBody), ReleaseNotes{"1.5.3", "- Fixed the upload", published}},
        {"tag without v: the heading still has one",
         answer_with("1.5.3", kPageBody),
         ReleaseNotes{"1.5.3", "- Fixed the upload", published}},
        {"only one v comes off",
         answer_with("vv1.5.3", "## What's New in v1.5.3\n## What's New in vv1.5.3\n- a"),
         ReleaseNotes{"v1.5.3", "## What's New in v1.5.3\n- a", published}},
        {"an upper-case V stays",
         answer_with("V1.5.3", "## What's New in vV1.5.3\n- a"),
         ReleaseNotes{"V1.5.3", "- a", published}},
        {"another version's heading stays",
         answer_with("v1.5.3", "## What's New in v1.5.2\n- a"),
         ReleaseNotes{"1.5.3", "## What's New in v1.5.2\n- a", published}},
        {"indented heading, Unicode spaces around it, is dropped",
         answer_with("v1.5.3", "  \u3000## What's New in v1.5.3 \u00a0\n- a"),
         ReleaseNotes{"1.5.3", "- a", published}},
        {"heading with a suffix stays",
         answer_with("v1.5.3", "## What's New in v1.5.3.1\n## What's New in v1.5.3!"),
         ReleaseNotes{"1.5.3", "## What's New in v1.5.3.1\n## What's New in v1.5.3!", published}},
        {"other letter case and a pointer not at the start stay",
         answer_with("v1.5.3",
                     "## What's new in v1.5.3\nPlease See the assets to download\n  See the assets to download"),
         ReleaseNotes{"1.5.3", "## What's new in v1.5.3\nPlease See the assets to download", published}},
        {"inner blank lines and indentation stay, the ends are trimmed of Unicode white space",
         answer_with("v1.5.3", "\n\n\u2003- a\n\n    code  \n  - b\t\n\u2028\n"),
         ReleaseNotes{"1.5.3", "- a\n\n    code  \n  - b", published}},
        {"a lone CR stays in its line",
         answer_with("v1.5.3", "a\rb\r\nc"),
         ReleaseNotes{"1.5.3", "a\rb\nc", published}},
        {"only dropped lines and white space",
         answer_with("v1.5.3", "\r\n## What's New in v1.5.3\r\n \r\nSee the assets to download\r\n"),
         ReleaseNotes{"1.5.3", "", published}},
        {"no body, no date", R"({"tag_name":"v1.5.3"})", ReleaseNotes{"1.5.3", "", std::nullopt}},
        {"null body, null date",
         R"({"tag_name":"v1.5.3","body":null,"published_at":null})",
         ReleaseNotes{"1.5.3", "", std::nullopt}},
        {"other fields and surrounding white space",
         " \n{\"id\":7,\"tag_name\":\"v1\",\"assets\":[{\"x\":1}],\"draft\":false}\r\n ",
         ReleaseNotes{"1", "", std::nullopt}},
        {"an ignored key given twice", R"({"id":1,"id":2,"tag_name":"v1"})", ReleaseNotes{"1", "", std::nullopt}},
        {"no tag_name", R"({"body":"- a","published_at":null})", std::nullopt},
        {"tag_name given twice", R"({"tag_name":"v1","tag_name":"v2"})", std::nullopt},
        {"body given twice", R"({"tag_name":"v1","body":"a","body":"b"})", std::nullopt},
        {"trailing garbage", R"({"tag_name":"v1"} x)", std::nullopt},
        {"a second value", R"({"tag_name":"v1"}{})", std::nullopt},
        {"tag_name a number", R"({"tag_name":153})", std::nullopt},
        {"body an object", R"({"tag_name":"v1","body":{}})", std::nullopt},
        {"published_at a number", R"({"tag_name":"v1","published_at":1})", std::nullopt},
        {"not JSON", "<html>rate limited</html>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // Only the body's two ends are trimmed. In the white-space row "    code  " keeps its
    // indentation and trailing spaces, while the leading blank lines and the trailing line
    // separator go.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing optionals checks that decoding failed when it should, and every field when it
        // succeeded.
        EXPECT_EQ(notes_from_answer(row.answer), row.notes);
    }
}

// A byte that is not UTF-8 is not white space, even when it is the last byte of one (U+00A0 is C2 A0).
TEST(KeepReleaseBodyLine, TrimsOnlyWholeWhiteSpaceCharacters)
{
    // Complete multi-byte white space sits on both sides of the heading, so the line trims down to
    // the heading and is dropped (false).
    EXPECT_FALSE(keep_release_body_line("\xC2\xA0## What's New in v1.5.3\xE3\x80\x80", "1.5.3"));
    // A lone byte before the heading is not a whole character, so nothing trims and the line is
    // kept.
    EXPECT_TRUE(keep_release_body_line("\xA0## What's New in v1.5.3", "1.5.3"));
    // Likewise, a lone byte after the heading keeps the line.
    EXPECT_TRUE(keep_release_body_line("## What's New in v1.5.3\x85", "1.5.3"));
}

TEST(ReleaseNotesJson, WritesItsThreeKeysInOrderWithNullForNoDate)
{
    // The expected text puts version before body, so to_json's result keeps keys in the order
    // written rather than sorting them; a missing date is written as null.
    EXPECT_EQ(to_json(ReleaseNotes{"1.5.3", "- a", std::nullopt}).dump(),
              R"({"version":"1.5.3","body":"- a","publishedAt":null})");
    // An empty body is written as an empty string, not left out.
    EXPECT_EQ(to_json(ReleaseNotes{"1.5.3", "", "2026-01-15T09:30:00Z"}).dump(),
              R"({"version":"1.5.3","body":"","publishedAt":"2026-01-15T09:30:00Z"})");
}

TEST(ReleaseNotesJson, ReadsBackTolerantlyButNotLoosely)
{
    // Each row: the stored value and the notes it must read back as, or nothing.
    struct Row
    {
        std::string name;
        nlohmann::json stored;
        std::optional<ReleaseNotes> notes;
    };

    // In the "snake_case key" row published_at is just an unknown key, ignored even though its
    // value is a number, whereas a numeric publishedAt rejects the entry.
    const std::vector<Row> rows = {
        {"as written", {{"version", "1.5.3"}, {"body", "b"}, {"publishedAt", "d"}}, ReleaseNotes{"1.5.3", "b", "d"}},
        {"no publishedAt", {{"version", "1.5.3"}, {"body", "b"}}, ReleaseNotes{"1.5.3", "b", std::nullopt}},
        {"null publishedAt",
         {{"version", "1.5.3"}, {"body", "b"}, {"publishedAt", nullptr}},
         ReleaseNotes{"1.5.3", "b", std::nullopt}},
        {"other keys", {{"version", "1"}, {"body", ""}, {"seen", true}}, ReleaseNotes{"1", "", std::nullopt}},
        {"three fields as an array", nlohmann::json::array({"1", "b", nullptr}), ReleaseNotes{"1", "b", std::nullopt}},
        {"two fields as an array", nlohmann::json::array({"1", "b"}), std::nullopt},
        {"four fields as an array", nlohmann::json::array({"1", "b", nullptr, 1}), std::nullopt},
        {"publishedAt a number", {{"version", "1"}, {"body", "b"}, {"publishedAt", 1}}, std::nullopt},
        {"no body", {{"version", "1"}, {"publishedAt", nullptr}}, std::nullopt},
        {"version a number", {{"version", 1}, {"body", "b"}}, std::nullopt},
        {"snake_case key",
         {{"version", "1"}, {"body", "b"}, {"published_at", 1}},
         ReleaseNotes{"1", "b", std::nullopt}},
        {"a string", "1.5.3", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The decoded result is tested for truth and dereferenced, then wrapped in std::optional
        // so that failures compare equal to a row's std::nullopt.
        const auto decoded = release_notes_from_json(row.stored);
        EXPECT_EQ(decoded ? std::optional(*decoded) : std::nullopt, row.notes);
    }
}

}  // namespace
}  // namespace quillbird::release_notes
