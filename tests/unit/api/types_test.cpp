/*
 * Tests how answers are decoded strictly into API records through `json::decode_body`, and how
 * records are written back with `to_json`. Table rows pair a raw body with the record it must
 * decode to, or with nothing when decoding must fail. The rows show that each record takes either
 * an object form or a positional array form. Known keys must appear at most once and have the
 * exact type, while unknown keys are skipped but must still be valid JSON. The last tests check
 * `json::parse_strict` directly, for nesting depth and for repeated keys.
 */
#include "api/types.hpp"

#include "support/deep_json.hpp"

#include <gtest/gtest.h>

namespace quillbird::api {
namespace {

using json::decode_body;

// A default `SessionStatus` with every field absent. An empty object, null values or keys in the
// wrong case all decode to this.
SessionStatus pending()
{
    return SessionStatus{};
}

SessionStatus with_status(std::string status, std::optional<FillingStatus> filling = std::nullopt)
{
    SessionStatus value;
    value.status = std::move(status);
    value.filling_status = std::move(filling);
    return value;
}

// Builds a `FillingStatus` in which each argument may be absent, so rows can state exactly which
// counts were present.
FillingStatus filling(std::optional<std::string> status,
                      std::optional<std::uint32_t> filled,
                      std::optional<std::uint32_t> total)
{
    return FillingStatus{.status = std::move(status), .fields_filled = filled, .fields_total = total};
}

TEST(SessionStatusDecodeTest, DecodesStrictly)
{
    struct Row
    {
        std::string name;
        std::string body;
        std::optional<SessionStatus> decoded;  // nothing: the decode fails
    };

    // A count must be a plain non-negative integer that fits 32 bits: 4294967295 decodes,
    // 4294967296 fails, and so do -0, 1.0 and 1e3. A known key repeated fails even with equal
    // values, while an unknown key may repeat. The body must hold exactly one object or array,
    // with only white space around it. An array may be shorter than the record, with missing
    // elements treated as absent, but not longer, so three elements fail.
    const std::vector<Row> rows = {
        {"empty object is pending", "{}", pending()},
        {"status null is pending", R"({"status":null})", pending()},
        {"both null is pending", R"({"status":null,"filling_status":null})", pending()},
        {"keys differ in case", R"({"Status":"completed","STATUS":"failed"})", pending()},
        {"extra keys are dropped",
         R"({"status":"completed","id":"s-1","filling_status":{"fields_filled":3}})",
         with_status("completed", filling(std::nullopt, 3, std::nullopt))},
        {"largest count",
         R"({"status":"running","filling_status":{"fields_total":4294967295}})",
         with_status("running", filling(std::nullopt, std::nullopt, 4294967295U))},
        {"zero counts",
         R"({"status":"running","filling_status":{"status":"started","fields_filled":0,"fields_total":0}})",
         with_status("running", filling("started", 0, 0))},
        {"unknown key repeated is fine", R"({"id":1,"id":2,"status":"failed"})", with_status("failed")},
        {"array form", R"(["completed",["started",1,2]])", with_status("completed", filling("started", 1, 2))},
        {"empty array is pending", "[]", pending()},
        {"white space around", " \n{\"status\":\"completed\"}\r\n\t ", with_status("completed")},
        {"escapes are decoded", R"({"status":"caf\u00e9\n"})", with_status("caf\u00e9\n")},
        {"status twice, equal values", R"({"status":"completed","status":"completed"})", std::nullopt},
        {"filling status repeats a key", R"({"filling_status":{"fields_total":1,"fields_total":1}})", std::nullopt},
        {"negative count", R"({"filling_status":{"fields_filled":-1}})", std::nullopt},
        {"negative zero", R"({"filling_status":{"fields_filled":-0}})", std::nullopt},
        {"count too large", R"({"filling_status":{"fields_total":4294967296}})", std::nullopt},
        {"fraction", R"({"filling_status":{"fields_total":2.5}})", std::nullopt},
        {"integral fraction", R"({"filling_status":{"fields_total":1.0}})", std::nullopt},
        {"exponent", R"({"filling_status":{"fields_total":1e3}})", std::nullopt},
        {"count as string", R"({"filling_status":{"fields_total":"7"}})", std::nullopt},
        {"status as number", R"({"status":1})", std::nullopt},
        {"filling status as string", R"({"filling_status":"done"})", std::nullopt},
        {"null document", "null", std::nullopt},
        {"string document", R"("completed")", std::nullopt},
        {"number document", "3", std::nullopt},
        {"empty body", "", std::nullopt},
        {"only white space", " \n ", std::nullopt},
        {"second value after it", R"({"status":"completed"} {})", std::nullopt},
        {"garbage after it", R"({"status":"completed"}x)", std::nullopt},
        {"trailing comma", R"({"status":"completed",})", std::nullopt},
        {"comment", R"({"status":"completed"} // done)", std::nullopt},
        {"array longer than the record", R"(["completed",null,null])", std::nullopt},
        {"invalid UTF-8 in a string", "{\"status\":\"\xff\"}", std::nullopt},
        {"malformed unknown value", R"({"extra":[1,],"status":"completed"})", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = decode_body<SessionStatus>(row.body);
        // When the decode unexpectedly fails, its error text is printed next to the mismatch.
        ASSERT_EQ(decoded.has_value(), row.decoded.has_value()) << (decoded ? "" : decoded.error());
        if (decoded) {
            EXPECT_EQ(*decoded, *row.decoded);
        }
    }
}

// One bad profile fails the whole list. `files` may be absent, which counts as zero, but not null;
// its length is counted whatever the elements are. In the array form `["a","A",[[]]]` the files
// list holds one empty array, so it counts 1.
TEST(ProfilesDecodeTest, CountsFilesAndFailsTheWholeListOnOneBadProfile)
{
    struct Row
    {
        std::string name;
        std::string body;
        std::optional<std::vector<ApiProfile>> profiles;
    };

    const std::vector<Row> rows = {
        {"empty list", R"({"profiles":[]})", std::vector<ApiProfile>{}},
        {"files missing counts zero",
         R"({"profiles":[{"id":"p1","name":"Home"}]})",
         std::vector<ApiProfile>{{"p1", "Home", 0}}},
        {"any file values are counted",
         R"({"profiles":[{"id":"p1","name":"Home","files":[1,"a",null,{}]}]})",
         std::vector<ApiProfile>{{"p1", "Home", 4}}},
        {"order is kept",
         R"({"profiles":[{"id":"b","name":"B"},["a","A",[[]]]]})",
         std::vector<ApiProfile>{{"b", "B", 0}, {"a", "A", 1}}},
        {"files null fails the list",
         R"({"profiles":[{"id":"p1","name":"Home"},{"id":"p2","name":"W","files":null}]})",
         std::nullopt},
        {"missing name fails the list", R"({"profiles":[{"id":"p1"}]})", std::nullopt},
        {"numeric id fails the list", R"({"profiles":[{"id":1,"name":"Home"}]})", std::nullopt},
        {"profiles null", R"({"profiles":null})", std::nullopt},
        {"profiles missing", "{}", std::nullopt},
    };
    // The `profiles` key itself is required and must not be null, as the last two rows show.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = decode_body<ProfilesResponse>(row.body);
        ASSERT_EQ(decoded.has_value(), row.profiles.has_value()) << (decoded ? "" : decoded.error());
        if (decoded) {
            EXPECT_EQ(decoded->profiles, *row.profiles);
        }
    }
}

// A one-field record takes a one-element array or an object, and other object keys are ignored. An
// empty array, a null value or a differently spelt key fails. An empty string still counts as a
// present `error_message`.
TEST(SingleFieldRecordsTest, TakeTheObjectOrTheArrayForm)
{
    EXPECT_EQ(decode_body<UploadFormResponse>(R"(["f-1"])").value().form_id, "f-1");
    EXPECT_EQ(decode_body<UploadFormResponse>(R"({"form_id":"f-2","pages":3})").value().form_id, "f-2");
    EXPECT_FALSE(decode_body<UploadFormResponse>("[]").has_value());
    EXPECT_FALSE(decode_body<UploadFormResponse>(R"({"form_id":null})").has_value());
    EXPECT_EQ(decode_body<CreateSessionResponse>(R"({"session_id":"s-9"})").value().session_id, "s-9");
    EXPECT_FALSE(decode_body<CreateSessionResponse>(R"({"sessionId":"s-9"})").has_value());
    EXPECT_EQ(decode_body<AccountMe>(R"(["a@b.c","Ada"])").value(), (AccountMe{"a@b.c", "Ada"}));
    EXPECT_FALSE(decode_body<AccountMe>(R"({"email":"a@b.c","name":null})").has_value());
    EXPECT_EQ(decode_body<ErrorBody>(R"({"error_message":""})").value().error_message, "");
}

// Absent values are written as null rather than left out, and keys follow the record's field
// order: `status` comes before `filling_status`, not in sorted order.
TEST(FrontEndJsonTest, WritesEveryKeyInOrderWithNullForAbsentValues)
{
    EXPECT_EQ(to_json(pending()).dump(), R"({"status":null,"filling_status":null})");
    EXPECT_EQ(to_json(with_status("completed", filling(std::nullopt, 3, std::nullopt))).dump(),
              R"({"status":"completed","filling_status":{"status":null,"fields_filled":3,"fields_total":null}})");
    EXPECT_EQ(
        to_json(with_status("running", filling("started", 1, 4294967295U))).dump(),
        R"({"status":"running","filling_status":{"status":"started","fields_filled":1,"fields_total":4294967295}})");
    EXPECT_EQ(to_json(AccountMe{"a@b.c", "Ada"}).dump(), R"({"email":"a@b.c","name":"Ada"})");
}

// An over-deep value is refused even when it sits under an unknown key of an otherwise valid
// record. Nesting 100 levels deep still parses.
TEST(ParseStrictTest, RefusesAnswersNestedTooDeeply)
{
    const std::string deep =
        R"({"form_id":"f-1","extra":)" + testing::nested_arrays(testing::kStackBreakingDepth) + "}";
    EXPECT_FALSE(json::parse_strict(deep).has_value());
    EXPECT_FALSE(decode_body<UploadFormResponse>(deep).has_value());
    EXPECT_TRUE(json::parse_strict(testing::nested_arrays(100)).has_value());
}

// A repeated key is kept in parse order rather than collapsed to its last value, so the repeat is
// still present in the parsed result.
TEST(ParseStrictTest, KeepsRepeatedKeysInOrder)
{
    const auto parsed = json::parse_strict(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->dump(), R"({"a":1,"b":2,"a":3})");
}

}  // namespace
}  // namespace quillbird::api
