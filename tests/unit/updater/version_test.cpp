/*
 * Checks the updater's version parsing, precedence ordering and newer-than test against
 * semantic-versioning rules. parse_version answers an optional, so rejection shows as no value.
 * Each table row is wrapped in SCOPED_TRACE, so a failing expectation names the text that caused
 * it.
 */
#include "updater/version.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillbird::updater {
namespace {

// The numeric core must be decimal with no leading zeros and must fit 64 bits.
// 18446744073709551615 is 2^64−1 and is accepted; one more is refused. Pre-release identifiers may
// not be empty, may not contain '_', and may not be numeric with a leading zero. Build metadata
// follows a single '+' and may not be empty.
TEST(ParseVersion, TakesOnlyStrictSemanticVersions)
{
    struct Row
    {
        const char* text;
        bool valid;
    };

    const Row rows[] = {
        {"1.9.0", true},
        {"0.0.0", true},
        {"1.10.0-rc.1", true},
        {"1.10.0-alpha-2.x-y", true},
        {"1.10.0+build.7", true},
        {"1.10.0-beta+exp.sha.5114f85", true},
        {"1.10.0+001", true},  // build identifiers may have leading zeros
        {"18446744073709551615.0.0", true},
        {"18446744073709551616.0.0", false},
        {"v1.10.0", false},
        {"1.10", false},
        {"1.10.0.1", false},
        {"01.10.0", false},
        {"1.10.0-01", false},
        {"1.10.0-", false},
        {"1.10.0-rc..1", false},
        {"1.10.0-rc_1", false},
        {"1.10.0+", false},
        {"1.10.0+a+b", false},
        {"1.10.0 ", false},
        {"", false},
        {"-1.0.0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_version(row.text).has_value(), row.valid);
    }
}

TEST(ComparePrecedence, OrdersAsSemanticVersioningSays)
{
    // Each one is lower than the next.
    const char* ascending[] = {
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.1",
        "1.9.0",
        "1.10.0-0",
        "1.10.0",
        "2.0.0",
        "10.0.0",
    };
    // Comparing neighbours is enough for a transitive order. Each pair is checked both ways, so an
    // ordering that answers less for everything still fails.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
        // value() throws if a listed version no longer parses, so a parsing regression fails here
        // instead of comparing nothing.
        const auto lower = parse_version(ascending[i]).value();
        const auto higher = parse_version(ascending[i + 1]).value();
        EXPECT_EQ(compare_precedence(lower, higher), std::strong_ordering::less);
        EXPECT_EQ(compare_precedence(higher, lower), std::strong_ordering::greater);
    }
}

TEST(IsNewer, OffersOnlyVersionsAboveTheRunningOne)
{
    const auto running = parse_version("1.9.0").value();

    struct Row
    {
        const char* published;
        bool newer;
    };

    const Row rows[] = {
        {"1.9.1", true},
        {"1.10.0", true},
        {"2.0.0-rc.1", true},
        {"1.9.0", false},
        {"1.9.0+build.2", false},  // build metadata makes no version newer
        {"1.9.0-rc.9", false},     // a pre-release of the running version is older
        {"1.8.99", false},
        {"0.99.0", false},
        {"99999999999999999999999.0.0", false},  // past 64 bits: refused, never offered
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.published);
        // The && short-circuits, so an unparseable version such as the 23-digit one is never
        // passed to is_newer and counts as not newer.
        const auto published = parse_version(row.published);
        EXPECT_EQ(published && is_newer(*published, running), row.newer);
    }
    // Pre-release numeric identifiers past 64 bits still parse, unlike core numbers, and compare
    // by magnitude. A lexical comparison would put 100000000000000000000 lower, since '1' sorts
    // before '9'.
    EXPECT_TRUE(is_newer(parse_version("1.0.0-beta.100000000000000000000").value(),
                         parse_version("1.0.0-beta.99999999999999999999").value()));
}

}  // namespace
}  // namespace quillbird::updater
