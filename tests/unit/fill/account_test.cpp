/*
 * Checks how profile and account records from the API are reshaped for the front end, including a
 * retry after a failed fetch.
 */
#include "fill/account.hpp"

#include "call_command.hpp"
#include "fill_fixture.hpp"

#include <gtest/gtest.h>

namespace quillbird::fill {
namespace {

TEST(ProfilesFromApiTest, KeepsOrderAndDuplicatesAndSaturatesTheFileCount)
{
    const auto profiles = profiles_from_api({{"1", "A", 0}, {"1", "A", 5'000'000'000ULL}, {"2", "B", 7}});
    // 5,000,000,000 exceeds the 32-bit range, so it saturates to 4,294,967,295; duplicates and
    // order pass through unchanged.
    EXPECT_EQ(profiles, (std::vector<Profile>{{"1", "A", 0}, {"1", "A", 4'294'967'295U}, {"2", "B", 7}}));
}

using AccountCommandsTest = FillFixture;

TEST_F(AccountCommandsTest, AnswerTheFrontEndRecords)
{
    // The first GET is answered 503 and the second succeeds, so get_profiles has to ask twice.
    server.on("GET",
              "/v1/profiles",
              {testing::Answer::with_status(503),
               ok_json(R"({"profiles":[{"id":"p1","name":"Home","files":[{},{}],"x":1}],"total":1})")});
    server.on("GET", "/v1/account/me", {ok_json(R"({"email":"a@b.c","name":"Ann","id":"u"})")});

    EXPECT_EQ(answered(call(app, "get_profiles", nlohmann::json::object())).dump(),
              R"([{"id":"p1","name":"Home","files_count":2}])");
    EXPECT_EQ(answered(call(app, "get_account_me", nlohmann::json::object())).dump(),
              R"({"email":"a@b.c","name":"Ann"})");
    // One pause means the retry waited once before asking again.
    EXPECT_EQ(fake.sleeper.pauses().size(), 1U);
}

}  // namespace
}  // namespace quillbird::fill
