#include "oauth/random.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quillbird::oauth {
namespace {

TEST(RandomAlphanumericTest, GivesExactlyTheAskedLengthFromTheAlphabet)
{
    EXPECT_EQ(random_alphanumeric(0), "");
    for (const std::size_t length : {1U, 32U, 96U, 1000U}) {
        SCOPED_TRACE(length);
        const std::string text = random_alphanumeric(length);
        EXPECT_EQ(text.size(), length);
        EXPECT_EQ(text.find_first_not_of(kAlphanumeric), std::string::npos);
    }
    EXPECT_NE(random_alphanumeric(32), random_alphanumeric(32));
}

TEST(RandomAlphanumericTest, EverySymbolComesUpAboutEquallyOften)
{
    // 62 x 1000 draws: each symbol's count has mean 1000 and a standard deviation near 31, so a bias of
    // the modulo kind (the first 8 symbols drawn 5 in 4 as often) would stand far outside these bounds.
    const std::string text = random_alphanumeric(62'000);
    std::map<char, int> counts;
    for (const char c : text) {
        ++counts[c];
    }
    ASSERT_EQ(counts.size(), kAlphanumeric.size());
    for (const auto& [symbol, count] : counts) {
        SCOPED_TRACE(symbol);
        EXPECT_GT(count, 840);
        EXPECT_LT(count, 1160);
    }
}

}  // namespace
}  // namespace quillbird::oauth
