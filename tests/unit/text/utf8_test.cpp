/*
 * Tests is_utf8 and escape_non_utf8 over one table. Well-formed sequences pass through unchanged,
 * and each byte outside one becomes \x followed by two lower-case hex digits.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillbird::text {
namespace {

TEST(Utf8Text, TellsAndEscapesBytesOutsideWellFormedSequences)
{
    struct Row
    {
        const char* name;
        std::string bytes;
        bool utf8;
        std::string escaped;
    };

    const Row rows[] = {
        {"ascii", "form.pdf", true, "form.pdf"},
        {"accented", "caf\xC3\xA9.pdf", true, "caf\xC3\xA9.pdf"},
        {"latin-1 byte", "caf\xE9.pdf", false, "caf\\xe9.pdf"},
        {"cut-off sequence at the end", "a\xE2\x82", false, "a\\xe2\\x82"},
        {"encoded surrogate", "\xED\xA0\x80", false, "\\xed\\xa0\\x80"},
        {"overlong slash", "\xC0\xAF", false, "\\xc0\\xaf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_utf8(row.bytes), row.utf8);
        EXPECT_EQ(escape_non_utf8(row.bytes), row.escaped);
    }
}

}  // namespace
}  // namespace quillbird::text
