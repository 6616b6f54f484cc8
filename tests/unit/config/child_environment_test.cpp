/*
 * Checks that set_for_this_process changes only this process's view. A variable it sets shows
 * through getenv but is left out of the entries a ChildEnvironment builds, while a variable set
 * with plain setenv still reaches that list. A value that is already present is not overwritten.
 * The helpers read a ChildEnvironment as an array of name=value strings ended by a null pointer.
 */
#include "config/child_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillbird::config {
namespace {

// Walks data() up to its null-pointer terminator and copies each name=value entry.
std::vector<std::string> entries_of(ChildEnvironment& environment)
{
    std::vector<std::string> entries;
    for (char** entry = environment.data(); *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

// Takes the environment by value, so each expectation can pass a freshly built ChildEnvironment
// directly.
bool has_entry(ChildEnvironment environment, const std::string& entry)
{
    const auto entries = entries_of(environment);
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TEST(ChildEnvironment, LeavesOutWhatThisProcessSetForItselfAndKeepsTheRest)
{
    ::setenv("QUILLBIRD_TEST_GIVEN", "by the user", 1);
    set_for_this_process("QUILLBIRD_TEST_OWN", "1");

    EXPECT_STREQ(std::getenv("QUILLBIRD_TEST_OWN"), "1");
    EXPECT_FALSE(has_entry(ChildEnvironment(), "QUILLBIRD_TEST_OWN=1"));
    EXPECT_TRUE(has_entry(ChildEnvironment(), "QUILLBIRD_TEST_GIVEN=by the user"));
}

TEST(ChildEnvironment, AVariableTheUserSetKeepsItsValueAndReachesChildren)
{
    ::setenv("QUILLBIRD_TEST_CHOSEN", "0", 1);
    set_for_this_process("QUILLBIRD_TEST_CHOSEN", "1");

    // The earlier setenv value wins: set_for_this_process leaves it in place, and children see
    // that same value.
    EXPECT_STREQ(std::getenv("QUILLBIRD_TEST_CHOSEN"), "0");
    EXPECT_TRUE(has_entry(ChildEnvironment(), "QUILLBIRD_TEST_CHOSEN=0"));
}

}  // namespace
}  // namespace quillbird::config
