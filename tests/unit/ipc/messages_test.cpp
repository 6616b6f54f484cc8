/*
 * Tests how page messages are parsed and how answers are encoded. parse_page_call accepts only a
 * JSON object with an integer id in the safe-integer range and a cmd. Its args must be an object,
 * absent or null, and the text is bounded in size and nesting. On refusal it reports the id when
 * one can be read. encode_resolve and encode_reject must carry any text as plain data and replace
 * invalid UTF-8. Their output must match the JSON library's own compact dump byte for byte.
 */
#include "ipc/messages.hpp"

#include "support/deep_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbird::ipc {
namespace {

TEST(ParsePageCall, AcceptsOnlyWellFormedCalls)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool ok;
    };

    // 9007199254740991 is 2^53-1, the largest integer a double holds exactly; one past it on
    // either side is refused. The "too large" args string alone is kMaxPageMessageBytes, so the
    // whole text exceeds the limit. 120 nested arrays inside args are accepted, while
    // kStackBreakingDepth levels are refused.
    const Row rows[] = {
        {"full call", R"({"id":1,"cmd":"get_settings","args":{}})", true},
        {"no args", R"({"id":2,"cmd":"get_settings"})", true},
        {"null args", R"({"id":2,"cmd":"get_settings","args":null})", true},
        {"not json", "get_settings", false},
        {"array", "[1]", false},
        {"string id", R"({"id":"1","cmd":"x"})", false},
        {"fractional id", R"({"id":1.5,"cmd":"x"})", false},
        {"largest safe id", R"({"id":9007199254740991,"cmd":"x"})", true},
        {"smallest safe id", R"({"id":-9007199254740991,"cmd":"x"})", true},
        {"id past the safe range", R"({"id":9007199254740992,"cmd":"x"})", false},
        {"id below the safe range", R"({"id":-9007199254740992,"cmd":"x"})", false},
        {"id past 64 bits", R"({"id":18446744073709551615,"cmd":"x"})", false},
        {"no command", R"({"id":1})", false},
        {"args as list", R"({"id":1,"cmd":"x","args":[1]})", false},
        {"args as bytes", R"({"id":1,"cmd":"x","args":"AAEC"})", false},
        {"too large", R"({"id":1,"cmd":"x","args":{"a":")" + std::string(kMaxPageMessageBytes, 'a') + "\"}}", false},
        {"args nested too deeply",
         R"({"id":1,"cmd":"x","args":{"a":)" + testing::nested_arrays(testing::kStackBreakingDepth) + "}}",
         false},
        {"args nested to the limit", R"({"id":1,"cmd":"x","args":{"a":)" + testing::nested_arrays(120) + "}}", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto call = parse_page_call(row.text);
        EXPECT_EQ(call.has_value(), row.ok);
        if (call) {
            // Every accepted call has object args, so absent and null args must come out as an
            // object.
            EXPECT_TRUE(call->args.is_object());
        }
    }
}

TEST(ParsePageCall, ARefusedMessageKeepsTheIdItShows)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::optional<std::int64_t> id;
    };

    const std::string huge(kMaxPageMessageBytes, 'a');
    // The id is reported only when it is a safe integer reached before the fault. In "fault before
    // the id", the bad cmd string ends parsing before the id key. An id nested inside args does
    // not count. String or unsafe ids yield no id even though present.
    const Row rows[] = {
        {"lone surrogate", R"({"id":3,"cmd":"x","args":{"a":"\ud800"}})", 3},
        {"too large", R"({"id":4,"cmd":"x","args":{"a":")" + huge + "\"}}", 4},
        {"nested too deeply",
         R"({"id":5,"cmd":"x","args":{"a":)" + testing::nested_arrays(testing::kStackBreakingDepth) + "}}",
         5},
        {"cut short", R"({"id":6,"cmd":"x","args":{)", 6},
        {"no command", R"({"id":7})", 7},
        {"args as list", R"({"id":8,"cmd":"x","args":[1]})", 8},
        {"fault before the id", R"({"cmd":"\ud800","id":9})", std::nullopt},
        {"id inside the arguments only", R"({"cmd":"x","args":{"id":10},"junk)", std::nullopt},
        {"string id", R"({"id":"11","cmd":"\ud800"})", std::nullopt},
        {"unsafe id", R"({"id":9007199254740993,"cmd":"\ud800"})", std::nullopt},
        {"not json", "id=12", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto call = parse_page_call(row.text);
        ASSERT_FALSE(call.has_value());
        EXPECT_EQ(call.error().id, row.id);
        // Every refusal, with or without an id, must carry a reason.
        EXPECT_FALSE(call.error().reason.empty());
    }
}

TEST(EncodeAnswer, CarriesHostileTextAsPlainData)
{
    // Text that would end a script block and run code if it were spliced into a page unescaped.
    const std::string hostile = R"(</script>"); alert(1); (")";
    const auto resolved = nlohmann::json::parse(encode_resolve(7, nlohmann::ordered_json(hostile)));
    EXPECT_EQ(resolved["id"], 7);
    EXPECT_EQ(resolved["ok"], true);
    // After a parse the hostile text comes back unchanged, so it travelled only as a JSON string.
    EXPECT_EQ(resolved["value"], hostile);

    const auto rejected = nlohmann::json::parse(encode_reject(8, {{"kind", "api"}, {"message", hostile}}));
    EXPECT_EQ(rejected["ok"], false);
    EXPECT_EQ(rejected["error"]["message"], hostile);
}

TEST(EncodeAnswer, ReplacesInvalidUtf8InsteadOfFailing)
{
    const std::string broken = "file\xff.pdf";
    const auto message = nlohmann::json::parse(encode_resolve(1, nlohmann::ordered_json(broken)));
    // The stray 0xFF byte becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(message["value"], "file\xEF\xBF\xBD.pdf");
}

TEST(EncodeAnswer, WritesTheSameTextAsTheJsonLibrary)
{
    using Json = nlohmann::ordered_json;
    std::string controls;
    // Covers every control character from NUL to 0x1F.
    for (char c = 0; c < 0x20; ++c) {
        controls.push_back(c);
    }
    const std::vector<std::pair<std::string, Json>> rows = {
        {"plain text", Json("Quillbird 1.9.0")},
        {"quotes, backslashes and every control character", Json("a\"b\\c/" + controls + "\x7f")},
        {"UTF-8 of every length", Json("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84 \xEF\xBF\xBF")},
        {"invalid UTF-8 beside escapes", Json("\"\n\xC3(\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF end\xE2\x82")},
        {"an empty text", Json("")},
        {"scalars", Json::array({nullptr, true, false, 0, -12, 18446744073709551615ULL, 0.1, 1e300, -0.0})},
        {"empty containers", Json::array({Json::array(), Json::object()})},
        {"nested, in insertion order", Json{{"z", {{"b\t", Json::array({"x", {{"k", "\x01"}}})}}}, {"a", 1}}},
        {"a large text", Json(std::string(100000, 'x') + "\n" + std::string(100000, 'y'))},
    };
    for (const auto& [name, value] : rows) {
        SCOPED_TRACE(name);
        // The reference is a compact dump (indent -1) with ensure_ascii off and invalid UTF-8
        // replaced. encode_resolve must put exactly that text after the id and ok fields.
        const std::string expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(encode_resolve(3, value), R"({"id":3,"ok":true,"value":)" + expected + "}");
    }
}

TEST(ChannelId, ReadsOnlyTheChannelShape)
{
    // Only an object whose __quillbirdChannel holds a number yields an id; a string, a bare number
    // or an empty object yield none.
    EXPECT_EQ(channel_id_of({{"__quillbirdChannel", 12}}), 12);
    EXPECT_FALSE(channel_id_of({{"__quillbirdChannel", "12"}}).has_value());
    EXPECT_FALSE(channel_id_of(12).has_value());
    EXPECT_FALSE(channel_id_of(nlohmann::json::object()).has_value());
}

}  // namespace
}  // namespace quillbird::ipc
