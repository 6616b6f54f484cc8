/*
 * Checks pkce_challenge against a fixed verifier and its known challenge. Also checks that
 * generate_pkce gives a different 96-character alphanumeric verifier on each call, with the
 * 43-character challenge computed from it, free of padding and of the + and / characters.
 */
#include "oauth/pkce.hpp"

#include "oauth/random.hpp"

#include <gtest/gtest.h>

namespace quillbird::oauth {
namespace {

TEST(PkceTest, ChallengeMatchesTheRfc7636Example)
{
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(PkceTest, PairIsAFreshVerifierWithItsUnpaddedChallenge)
{
    const PkcePair first = generate_pkce();
    const PkcePair second = generate_pkce();

    EXPECT_NE(first.code_verifier, second.code_verifier);
    for (const auto& pair : {first, second}) {
        EXPECT_EQ(pair.code_verifier.size(), 96U);
        EXPECT_EQ(pair.code_verifier.find_first_not_of(kAlphanumeric), std::string::npos);
        EXPECT_EQ(pair.code_challenge, pkce_challenge(pair.code_verifier));
        EXPECT_EQ(pair.code_challenge.size(), 43U);
        EXPECT_EQ(pair.code_challenge.find_first_of("=+/"), std::string::npos);
    }
}

}  // namespace
}  // namespace quillbird::oauth
