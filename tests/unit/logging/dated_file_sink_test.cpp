/*
 * Tests the size-based log sink. It appends to app.log in its folder. When a record would push the
 * file past the maximum, it renames app.log to app_<local date>_<time>.log and starts a fresh one.
 * A name already used in the same second is first moved to .bak, then .bak.2. The fixture's clock
 * now_ is read by the sink through the callback given to open. Expected lines come from the same
 * RecordFormatter, so sizes match to the byte.
 */
#include "logging/dated_file_sink.hpp"

#include "local_moment.hpp"
#include "logging/record_formatter.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillbird::logging {
namespace {

namespace fs = std::filesystem;
using quillbird::testing::read_file;
using quillbird::testing::TempDir;
using test::local_moment;

class DatedFileSinkTest : public ::testing::Test
{
protected:
    std::shared_ptr<DatedFileSink> open_sink(std::size_t max_size)
    {
        // The clock callback reads now_ through this, so a test that advances now_ changes later
        // rotation names.
        auto sink = DatedFileSink::open(dir(), max_size, [this] { return now_; });
        EXPECT_TRUE(sink.has_value());
        (*sink)->set_formatter(std::make_unique<RecordFormatter>());
        return *sink;
    }

    // The line a record gets at the current clock reading.
    std::string line(std::string_view message) const
    {
        RecordFormatter formatter;
        // Uses the same logger name, level and time as write, so line() gives the exact bytes the
        // sink writes for that message.
        const spdlog::details::log_msg msg(
            now_, {}, "t", spdlog::level::info, spdlog::string_view_t(message.data(), message.size()));
        spdlog::memory_buf_t out;
        formatter.format(msg, out);
        return fmt::to_string(out);
    }

    void write(DatedFileSink& sink, std::string_view message) const
    {
        sink.log(spdlog::details::log_msg(
            now_, {}, "t", spdlog::level::info, spdlog::string_view_t(message.data(), message.size())));
    }

    fs::path dir() const { return temp_.path() / "logs"; }

    std::string content(std::string_view name) const { return read_file(dir() / name); }

    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempDir temp_;
    // This fixed moment yields the _14-03-22 stamp in the rotated names below.
    std::chrono::system_clock::time_point now_ = local_moment(2025, 1, 31, 14, 3, 22);
};

TEST(RotatedFileName, IsTheLocalDateAndTimeWithHyphens)
{
    EXPECT_EQ(rotated_file_name(local_moment(2025, 1, 31, 14, 3, 22)), "app_2025-01-31_14-03-22.log");
    EXPECT_EQ(rotated_file_name(local_moment(2026, 3, 4, 5, 6, 7)), "app_2026-03-04_05-06-07.log");
}

TEST_F(DatedFileSinkTest, CreatesTheMissingFolderAndAppendsRecords)
{
    const auto sink = open_sink(5'000'000);
    write(*sink, "one");
    write(*sink, "two");

    EXPECT_EQ(files(), std::set<std::string>{"app.log"});
    EXPECT_EQ(content("app.log"), line("one") + line("two"));
}

TEST_F(DatedFileSinkTest, RecordsThatReachTheMaximumExactlyStayInOneFile)
{
    // The maximum equals both lines together, so the second write brings the size exactly to the
    // limit, which does not rotate.
    const auto sink = open_sink(line("one").size() + line("two").size());
    write(*sink, "one");
    write(*sink, "two");

    EXPECT_EQ(files(), std::set<std::string>{"app.log"});
}

TEST_F(DatedFileSinkTest, ARecordThatWouldPassTheMaximumGoesToAFreshFileAndTheOldContentIsKept)
{
    // One byte less than both lines, so writing "two" would pass the limit and forces "one" into a
    // rotated file.
    const auto sink = open_sink(line("one").size() + line("two").size() - 1);
    write(*sink, "one");
    write(*sink, "two");

    EXPECT_EQ(files(), (std::set<std::string>{"app.log", "app_2025-01-31_14-03-22.log"}));
    EXPECT_EQ(content("app_2025-01-31_14-03-22.log"), line("one"));
    EXPECT_EQ(content("app.log"), line("two"));
}

TEST_F(DatedFileSinkTest, ContentLeftByAnEarlierRunCountsTowardsTheMaximum)
{
    temp_.write("logs/app.log", "earlier run\n");
    // The earlier content is 12 bytes, and 12 plus the new line passes a limit only 5 bytes above
    // that line. The very first record therefore rotates the old run's file away.
    const auto sink = open_sink(line("new").size() + 5);
    write(*sink, "new");

    EXPECT_EQ(content("app_2025-01-31_14-03-22.log"), "earlier run\n");
    EXPECT_EQ(content("app.log"), line("new"));
}

TEST_F(DatedFileSinkTest, AnEmptyFileTakesARecordLargerThanTheMaximumWithoutRotating)
{
    // A record larger than the limit goes into an empty file anyway; the next record then triggers
    // rotation.
    const auto sink = open_sink(10);
    write(*sink, "a record far longer than ten bytes");

    EXPECT_EQ(files(), std::set<std::string>{"app.log"});
    EXPECT_EQ(content("app.log"), line("a record far longer than ten bytes"));

    write(*sink, "next");
    EXPECT_EQ(content("app_2025-01-31_14-03-22.log"), line("a record far longer than ten bytes"));
    EXPECT_EQ(content("app.log"), line("next"));
}

TEST_F(DatedFileSinkTest, RotationsInDifferentSecondsTakeTheirOwnNames)
{
    // With a maximum of 1 byte, every write after the first rotates.
    const auto sink = open_sink(1);
    write(*sink, "first");
    // The first record goes in at :22 without rotating. "second" at :23 rotates "first" to
    // _14-03-23, and "third" at :24 rotates "second" to _14-03-24.
    now_ += std::chrono::seconds(1);
    write(*sink, "second");
    now_ += std::chrono::seconds(1);
    write(*sink, "third");

    EXPECT_EQ(files(),
              (std::set<std::string>{"app.log", "app_2025-01-31_14-03-23.log", "app_2025-01-31_14-03-24.log"}));
}

TEST_F(DatedFileSinkTest, TwoRotationsInOneSecondMoveTheFirstRotatedFileToBak)
{
    // All writes fall at :22. The third finds _14-03-22.log taken, moves it to .bak, then rotates
    // "second" into that name.
    const auto sink = open_sink(1);
    write(*sink, "first");
    write(*sink, "second");
    write(*sink, "third");

    EXPECT_EQ(files(),
              (std::set<std::string>{"app.log", "app_2025-01-31_14-03-22.log", "app_2025-01-31_14-03-22.log.bak"}));
    EXPECT_EQ(content("app_2025-01-31_14-03-22.log.bak"), line("first"));
    EXPECT_EQ(content("app_2025-01-31_14-03-22.log"), line("second"));
    EXPECT_EQ(content("app.log"), line("third"));
}

// Regression: a plain move to ".bak" replaced the backup of an earlier rotation in the same second.
TEST_F(DatedFileSinkTest, AThirdRotationInOneSecondKeepsTheEarlierBackup)
{
    // The fourth rotation finds .bak taken as well, so the older rotated file goes to .bak.2.
    const auto sink = open_sink(1);
    for (const auto* message : {"first", "second", "third", "fourth"}) {
        write(*sink, message);
    }

    EXPECT_EQ(content("app_2025-01-31_14-03-22.log.bak"), line("first"));
    EXPECT_EQ(content("app_2025-01-31_14-03-22.log.bak.2"), line("second"));
    EXPECT_EQ(content("app_2025-01-31_14-03-22.log"), line("third"));
    EXPECT_EQ(content("app.log"), line("fourth"));
}

TEST_F(DatedFileSinkTest, OpeningFailsAsAnIoErrorWhenTheFolderCannotBeMade)
{
    quillbird::testing::LogCapture quiet;
    // A plain file named logs occupies the path where the folder has to be created.
    temp_.write("logs", "a file where the folder should be");
    const auto sink = DatedFileSink::open(dir(), 100, {});

    ASSERT_FALSE(sink.has_value());
    // The failure is reported as an Io error, not thrown.
    EXPECT_EQ(sink.error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace quillbird::logging
