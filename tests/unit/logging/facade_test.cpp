/*
 * Tests the logging facade end to end. configure installs a file sink in a folder with a fixed
 * clock, and the free functions info, debug, warn and error route by target through the level
 * filter. Each test calls shutdown before reading files so everything is written, and TearDown
 * calls it again. Records are compared after their timestamp's shape is checked and stripped.
 */
#include "local_moment.hpp"
#include "logging/configure.hpp"
#include "logging/log.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillbird::logging {
namespace {

namespace fs = std::filesystem;
using quillbird::testing::LogCapture;
using quillbird::testing::read_file;
using quillbird::testing::TempDir;

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "[2025-01-31][14:03:22][INFO][t] m" -> "[INFO][t] m", after checking the stamp's shape.
std::string without_stamp(const std::string& line)
{
    // Only a stamp at the very start counts. A line without one is returned marked "no stamp: ",
    // so the mismatch shows in the failure output.
    static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\])");
    std::smatch match;
    if (!std::regex_search(line, match, stamp)) {
        return "no stamp: " + line;
    }
    return match.suffix();
}

class ConfiguredLogging : public ::testing::Test
{
protected:
    void configure_in(const fs::path& dir, std::size_t max_file_size = 5'000'000)
    {
        LogConfig config;
        config.log_dir = dir;
        // Stdout is off so the file is the only output besides any capture.
        config.to_stdout = false;
        config.max_file_size = max_file_size;
        config.clock = [] {
            return test::local_moment(2025, 1, 31, 14, 3, 22);
        };
        // A failed ASSERT here leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(configure(config).has_value());
    }

    void TearDown() override { shutdown(); }

    std::vector<std::string> records_in(const fs::path& file) const
    {
        std::vector<std::string> records;
        for (const auto& line : lines_of(read_file(file))) {
            records.push_back(without_stamp(line));
        }
        return records;
    }

    TempDir temp_;
};

TEST_F(ConfiguredLogging, WritesInfoAndAboveButNoDebugAndNoInfoOfHeldLibraries)
{
    configure_in(temp_.path() / "logs");

    // kApp writes as quillbird_desktop_lib. Debug is always dropped, and info from kHttpClient and
    // kHost is held back. warn from http_client::pool and error from host pass. "hosting" is not
    // under host, so its info is written.
    info(target::kApp, "app started");
    debug(target::kApp, "HTTP {} {}", "GET", "https://example.test/");
    info(target::kHttpClient, "connection pooled");
    warn("http_client::pool", "connection reset");
    info("hosting", "not the host layer");
    info(target::kHost, "window created");
    error(target::kHost, "window lost");
    shutdown();

    EXPECT_EQ(records_in(temp_.path() / "logs" / "app.log"),
              (std::vector<std::string>{
                  "[INFO][quillbird_desktop_lib] app started",
                  "[WARN][http_client::pool] connection reset",
                  "[INFO][hosting] not the host layer",
                  "[ERROR][host] window lost",
              }));
}

TEST_F(ConfiguredLogging, AnOutputAddedLaterReachesLoggersMadeBeforeAndStopsWhenRemoved)
{
    configure_in(temp_.path());
    // The logger for this target exists before the capture does, yet must still reach it.
    info("quillbird_desktop_lib::early", "before the capture");
    {
        LogCapture capture;
        info("quillbird_desktop_lib::early", "during the capture");
        info("quillbird_desktop_lib::late", "from a new logger");
        EXPECT_EQ(capture.lines(),
                  (std::vector<std::string>{"[INFO][quillbird_desktop_lib::early] during the capture",
                                            "[INFO][quillbird_desktop_lib::late] from a new logger"}));
    }
    info("quillbird_desktop_lib::early", "after the capture");
    shutdown();

    // The file takes all four records, while the capture saw only the two written during its
    // lifetime.
    EXPECT_EQ(records_in(temp_.path() / "app.log").size(), 4u);
}

TEST_F(ConfiguredLogging, ConfiguringAgainReplacesTheEarlierFile)
{
    configure_in(temp_.path() / "first");
    info(target::kApp, "one");
    // Configuring again closes the first file, so "two" lands only in the second folder.
    configure_in(temp_.path() / "second");
    info(target::kApp, "two");
    shutdown();

    EXPECT_EQ(records_in(temp_.path() / "first" / "app.log"),
              std::vector<std::string>{"[INFO][quillbird_desktop_lib] one"});
    EXPECT_EQ(records_in(temp_.path() / "second" / "app.log"),
              std::vector<std::string>{"[INFO][quillbird_desktop_lib] two"});
}

TEST_F(ConfiguredLogging, AFolderThatCannotBeMadeIsAnIoError)
{
    LogCapture quiet;
    temp_.write("taken", "a file");
    LogConfig config;
    config.log_dir = temp_.path() / "taken";
    config.to_stdout = false;

    const auto configured = configure(config);

    ASSERT_FALSE(configured.has_value());
    EXPECT_EQ(configured.error().kind(), ErrorKind::Io);
}

// Records from many threads, many rotations within one second: every record lands whole on its own
// line in exactly one file, and no rotated file is lost.
TEST_F(ConfiguredLogging, RecordsFromManyThreadsAreNeitherMixedNorLost)
{
    constexpr int kThreads = 8;
    constexpr int kRecordsEach = 200;
    // A 2000-byte limit forces many rotations. All of them fall in the same fixed second, which
    // exercises the .bak chain.
    configure_in(temp_.path(), 2'000);

    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            const auto target = fmt::format("quillbird_desktop_lib::thread{}", t);
            for (int i = 0; i < kRecordsEach; ++i) {
                info(target, "record {} of thread {}", i, t);
            }
        });
    }
    // Clearing the jthreads joins every writer before shutdown flushes.
    writers.clear();
    shutdown();

    const std::regex record(R"(\[INFO\]\[quillbird_desktop_lib::thread(\d)\] record (\d+) of thread (\d))");
    std::set<std::string> seen;
    // Every file in the folder is read, rotated and .bak files included. A line missing its stamp
    // or mixed with another fails regex_match.
    for (const auto& entry : fs::directory_iterator(temp_.path())) {
        for (const auto& line : records_in(entry.path())) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, record)) << line;
            // The thread in the target and the thread in the text must agree, so a record was not
            // assembled from two threads.
            EXPECT_EQ(match[1], match[3]);
            EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
        }
    }
    // 8 times 200 is 1600 distinct lines, so none was lost, and the insert check above rejects any
    // duplicate.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kRecordsEach));
}

}  // namespace
}  // namespace quillbird::logging
