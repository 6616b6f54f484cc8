/*
 * Tests log pruning. has_log_extension accepts a name whose text after the last dot is exactly
 * "log", as long as that dot is not the first character. prune_old_logs removes top-level files
 * with that extension that were last written more than 30 days before the given now. It logs one
 * info line per removal and a warning per failure. Ages are set relative to one captured now, so
 * the boundaries are exact.
 */
#include "logging/prune.hpp"

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillbird::logging {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillbird::testing::LogCapture;
using quillbird::testing::TempDir;

// Seconds in a day.
constexpr auto kDay = std::chrono::seconds(86'400);

TEST(HasLogExtension, IsExactlyTheLowerCaseTextAfterTheLastDot)
{
    const std::vector<std::pair<std::string, bool>> rows = {
        {"app.log", true},
        {"app_2025-01-31_14-03-22.log", true},
        {"..log", true},
        {".log", false},
        {"APP.LOG", false},
        {"app.Log", false},
        {"app_2025-01-31_14-03-22.log.bak", false},
        {"app.logs", false},
        {"log", false},
        {"app.", false},
        {"", false},
    };
    for (const auto& [name, expected] : rows) {
        EXPECT_EQ(has_log_extension(name), expected) << name;
    }
}

class PruneOldLogsTest : public ::testing::Test
{
protected:
    // A file last written `age` before the pruning's "now", to the tick.
    fs::path file(std::string_view name, std::chrono::seconds age)
    {
        const auto path = temp_.write(name, "x");
        // The write time is set exactly relative to now_, so the 30-day boundary is the same on
        // every run.
        fs::last_write_time(path, now_ - age);
        return path;
    }

    std::string removed_line(const fs::path& path) const
    {
        return "[INFO][quillbird_desktop_lib::logging] removed old log file: " + path.string();
    }

    TempDir temp_;
    // Captured once and passed to pruning, so the real clock moving during the test does not
    // matter.
    fs::file_time_type now_ = fs::file_time_type::clock::now();
};

TEST_F(PruneOldLogsTest, RemovesOnlyLogFilesOlderThanThirtyDays)
{
    struct Row
    {
        std::string name;
        std::chrono::seconds age;
        bool removed;
    };

    // Exactly 30 days is kept and 30 days plus 1 s is removed, so only strictly older files go.
    // .txt, upper case, .bak and a bare ".log" are kept. nested/old.log is in a subfolder, which
    // is not visited.
    const std::vector<Row> rows = {
        {"app.log", 0s, false},
        {"app_2025-01-01_10-00-00.log", 31 * kDay, true},
        {"app_2025-01-02_10-00-00.log", 30 * kDay + 1s, true},
        {"exactly_thirty_days.log", 30 * kDay, false},
        {"old.txt", 365 * kDay, false},
        {"APP.LOG", 365 * kDay, false},
        {"app_2024-01-01_10-00-00.log.bak", 365 * kDay, false},
        {".log", 365 * kDay, false},
        {"nested/old.log", 365 * kDay, false},
    };
    std::vector<std::string> expected_lines;
    for (const auto& row : rows) {
        const auto path = file(row.name, row.age);
        if (row.removed) {
            expected_lines.push_back(removed_line(path));
        }
    }
    // The capture starts after the files are made, so it records only what pruning logs.
    LogCapture capture;

    prune_old_logs(temp_.path(), now_);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(temp_.path() / row.name), !row.removed);
    }
    auto lines = capture.lines();
    // Both lists are sorted because directory iteration order is unspecified.
    std::ranges::sort(lines);
    std::ranges::sort(expected_lines);
    EXPECT_EQ(lines, expected_lines);
}

TEST_F(PruneOldLogsTest, AFolderNamedLikeALogFileIsReportedAndKept)
{
    const auto folder = temp_.path() / "old.log";
    fs::create_directory(folder);
    // The folder has the log extension and is old enough, so pruning tries it. Removal fails with
    // is_a_directory, which is logged as a warning.
    fs::last_write_time(folder, now_ - 40 * kDay);
    LogCapture capture;

    prune_old_logs(temp_.path(), now_);

    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"[WARN][quillbird_desktop_lib::logging] could not remove old log file "
                                       + folder.string() + ": "
                                       + std::make_error_code(std::errc::is_a_directory).message()});
}

TEST_F(PruneOldLogsTest, AMissingFolderIsLeftAloneSilently)
{
    LogCapture capture;

    // A folder that does not exist raises no error, logs nothing and is not created.
    prune_old_logs(temp_.path() / "logs", now_);

    EXPECT_FALSE(fs::exists(temp_.path() / "logs"));
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(PruneOldLogsTest, ANowTooEarlyForACutOffPrunesNothing)
{
    const auto path = file("ancient.log", 365 * kDay);
    LogCapture capture;

    // A now this close to the clock's minimum leaves no room to subtract thirty days, so there is
    // no cut-off and even a year-old log stays.
    prune_old_logs(temp_.path(), fs::file_time_type::min() + 1s);

    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace quillbird::logging
