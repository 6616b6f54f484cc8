/*
 * Tests the depth check that runs before JSON is parsed, and the bounded parse that relies on it.
 * json_depth_within_limit counts open brackets of either kind outside string literals and compares
 * the deepest point with kMaxJsonDepth. parse_bounded_json gives no value when the text is too
 * deep or invalid.
 */
#include "text/json_depth.hpp"

#include "support/deep_json.hpp"

#include <gtest/gtest.h>

namespace quillbird::text {
namespace {

using testing::nested_arrays;

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings)
{
    const std::string deepest_allowed = nested_arrays(kMaxJsonDepth);
    const std::string one_too_deep = nested_arrays(kMaxJsonDepth + 1);
    const std::string brackets_as_text = "[\"" + std::string(1000, '[') + "\"]";
    // The escaped quote does not end the string, so the braces after it stay text.
    const std::string escaped_quote_keeps_string_open = "[\"\\\"" + std::string(1000, '{') + "\"]";
    // kMaxJsonDepth braces reach the limit, and the single bracket after them goes one level past
    // it.
    const std::string mixed = std::string(kMaxJsonDepth, '{') + "[" + std::string(kMaxJsonDepth, '}');

    struct Row
    {
        const char* name;
        const std::string& text;
        bool within;
    };

    const Row rows[] = {
        {"deepest allowed", deepest_allowed, true},
        {"one level too deep", one_too_deep, false},
        {"brackets inside a string", brackets_as_text, true},
        {"escaped quote inside a string", escaped_quote_keeps_string_open, true},
        {"objects and arrays together", mixed, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(json_depth_within_limit(row.text), row.within);
    }
}

TEST(ParseBoundedJson, RefusesDeepOrInvalidTextAndParsesTheRest)
{
    EXPECT_FALSE(parse_bounded_json(nested_arrays(testing::kStackBreakingDepth)).has_value());
    EXPECT_FALSE(parse_bounded_json("{\"a\": ").has_value());

    // ordered_json keeps the keys in their written order, so the dump can be compared as text. The
    // "]" inside a string is no nesting.
    const auto parsed = parse_bounded_json<nlohmann::ordered_json>(R"({"b": [1, {"c": null}], "a": "]"})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->dump(), R"({"b":[1,{"c":null}],"a":"]"})");
}

}  // namespace
}  // namespace quillbird::text
