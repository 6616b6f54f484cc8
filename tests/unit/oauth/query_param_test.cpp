/*
 * Table test of query_param, which takes a URL and a name and returns the first matching value in
 * its query, or nothing when the name is absent. The rows show the rules. Only a query introduced
 * by a ? before any # counts, and the # ends it. Pieces split on & with empty ones skipped, and
 * the value runs from the first =. Plus turns to a space before percent decoding. Names are
 * decoded and compared case-sensitively.
 */
#include "oauth/query_param.hpp"

#include <gtest/gtest.h>

namespace quillbird::oauth {
namespace {

TEST(QueryParamTest, DecodesLikeAnHtmlForm)
{
    struct Row
    {
        std::string name;
        std::string url;
        std::string key;
        std::optional<std::string> value;
    };

    // For "100%25%2%zz%" only %25 is a valid escape, giving 100%, while %2, %zz and the trailing %
    // are kept as written; a lone %FF or a cut-short multibyte sequence becomes a single U+FFFD.
    const std::vector<Row> rows = {
        {"plain value", "quillbird://callback?state=abc&code=xyz", "code", "xyz"},
        {"escaped plus is a plus", "quillbird://callback?code=a%2Bb", "code", "a+b"},
        {"bare plus is a space", "quillbird://callback?code=a+b", "code", "a b"},
        {"first of two", "quillbird://callback?code=one&code=two", "code", "one"},
        {"empty value is present", "quillbird://callback?code=&state=s", "code", ""},
        {"piece without equals has an empty value", "quillbird://callback?code&state=s", "code", ""},
        {"absent name", "quillbird://callback?state=s", "code", std::nullopt},
        {"only in the fragment", "quillbird://callback?state=s#code=x", "code", std::nullopt},
        {"fragment ends the value", "quillbird://callback?code=x#y", "code", "x"},
        {"question mark inside the fragment", "quillbird://callback#a?code=x", "code", std::nullopt},
        {"no query", "quillbird://callback", "code", std::nullopt},
        {"empty pieces are skipped", "quillbird://callback?&&code=x&", "code", "x"},
        {"value keeps later equals signs", "quillbird://callback?code=a=b", "code", "a=b"},
        {"encoded name matches", "quillbird://drive-open?file%49d=f1", "fileId", "f1"},
        {"names are case-sensitive", "quillbird://callback?Code=x", "code", std::nullopt},
        {"malformed escapes stay literal", "quillbird://callback?code=100%25%2%zz%", "code", "100%%2%zz%"},
        {"UTF-8 escapes are decoded", "quillbird://callback?name=caf%C3%A9", "name", "caf\u00e9"},
        {"invalid UTF-8 becomes U+FFFD", "quillbird://callback?name=a%FFb", "name", "a\uFFFDb"},
        {"truncated sequence becomes one U+FFFD", "quillbird://callback?name=%E2%82x", "name", "\uFFFDx"},
        {"encoded ampersand stays in the value",
         "quillbird://callback?code=a%26state%3Dx&state=s",
         "code",
         "a&state=x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(query_param(row.url, row.key), row.value);
    }
}

}  // namespace
}  // namespace quillbird::oauth
