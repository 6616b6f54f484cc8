/*
 * Checks that the app's command table holds each of the ten form-filling commands exactly once,
 * with its expected mode. Each name is looked up separately, so a missing command, a wrong mode
 * and a duplicate entry each show as their own failure under that name.
 */
#include "fill/commands.hpp"

#include "app/commands.hpp"
#include "fill_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quillbird::fill {
namespace {

TEST(FillCommandsTest, RegistersTheTenCommandsWithTheirModesInTheAppTable)
{
    // The three path commands are Sync; the other seven are Async.
    const std::vector<std::pair<std::string, app::Mode>> expected = {
        {"get_pdf_info", app::Mode::Sync},
        {"set_pdf_path", app::Mode::Sync},
        {"clear_pdf_path", app::Mode::Sync},
        {"get_profiles", app::Mode::Async},
        {"submit_fill", app::Mode::Async},
        {"check_status", app::Mode::Async},
        {"download_filled", app::Mode::Async},
        {"get_account_me", app::Mode::Async},
        {"open_file", app::Mode::Async},
        {"get_file_sizes", app::Mode::Async},
    };
    const auto table = app::all_commands();
    for (const auto& [name, mode] : expected) {
        SCOPED_TRACE(name);
        const auto found =
            std::find_if(table.begin(), table.end(), [&](const app::Command& command) { return command.name == name; });
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->mode, mode);
        // Counting as well as finding catches a name registered twice, which find_if alone would
        // accept.
        EXPECT_EQ(std::count_if(
                      table.begin(), table.end(), [&](const app::Command& command) { return command.name == name; }),
                  1);
    }
}

}  // namespace
}  // namespace quillbird::fill
