/*
 * Checks the startup work that setup_app hands to a Runtime, and the sweep that removes partial
 * downloads. Each setup test builds a Runtime in its own block and shuts it down before asserting,
 * so any queued work has run by the time the files and recorded threads are inspected. Hooks
 * passed in a struct stand in for scheme registration, link listening and the download sweep,
 * which lets the test see which thread runs them. remove_leftover_downloads is called directly
 * with the Downloads folder and the launch PDF's path.
 */
#include "app/setup.hpp"

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

namespace quillbird::app {
namespace {

using namespace std::chrono_literals;

TEST(SetupApp, AnnouncesTheStartAndPrunesOldLogsOnTheBlockingPool)
{
    testing::TempDir logs;
    // The rotated log is aged 31 days back, while the fresh app.log must survive the pruning.
    const auto old_log = logs.write("app_2025-01-01_10-00-00.log", "old");
    const auto current = logs.write("app.log", "today");
    testing::set_age(old_log, 31 * 24h);

    testing::LogCapture log;
    {
        Runtime runtime(1, 1);
        setup_app(runtime, logs.path(), {});
        // The checks below depend on shutdown having let the blocking pool finish the pruning.
        runtime.shutdown();
    }
    EXPECT_EQ(log.lines().front(), "[INFO][quillbird_desktop_lib] app started");
    EXPECT_FALSE(std::filesystem::exists(old_log));
    EXPECT_TRUE(std::filesystem::exists(current));
}

// Regression: the sweep of leftover downloads listed its folders on the main thread before the first window showed,
// so a slow or network folder held up the start.
TEST(SetupApp, RunsTheSlowStepsOnTheBlockingPool)
{
    testing::TempDir logs;
    std::mutex mutex;
    std::optional<std::thread::id> scheme_thread;
    std::optional<std::thread::id> sweep_thread;
    // Returns a hook that stores the id of the thread running it. The mutex guards the two slots
    // because both hooks may run on pool threads.
    const auto record_thread = [&mutex](std::optional<std::thread::id>& thread) {
        return [&mutex, &thread] {
            std::lock_guard lock(mutex);
            thread = std::this_thread::get_id();
        };
    };
    {
        Runtime runtime(1, 1);
        setup_app(runtime,
                  logs.path(),
                  {.register_scheme = record_thread(scheme_thread),
                   .listen_for_links = {},
                   .sweep_leftover_downloads = record_thread(sweep_thread)});
        runtime.shutdown();
    }
    ASSERT_TRUE(scheme_thread.has_value());
    ASSERT_TRUE(sweep_thread.has_value());
    // Both hooks ran, and neither ran on the test thread that called setup_app.
    EXPECT_NE(*scheme_thread, std::this_thread::get_id());
    EXPECT_NE(*sweep_thread, std::this_thread::get_id());
}

TEST(RemoveLeftoverDownloads, ClearsTheDownloadsFolderAndTheFolderOfTheLaunchsPdf)
{
    testing::TempDir home;
    const std::string leftover = ".quillbird-0123456789abcdef.part";
    const auto in_downloads = home.write("Downloads/" + leftover, "partial");
    const auto beside_pdf = home.write("forms/" + leftover, "partial");
    const auto pdf = home.write("forms/tax.pdf", "%PDF-");
    const auto elsewhere = home.write("other/" + leftover, "partial");

    // With neither folder given, nothing is removed.
    remove_leftover_downloads(std::nullopt, std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(in_downloads));

    // Leftovers are removed only from Downloads and from the PDF's own folder. The PDF and the
    // copy in "other" stay.
    remove_leftover_downloads(home.path() / "Downloads", pdf.string());
    EXPECT_FALSE(std::filesystem::exists(in_downloads));
    EXPECT_FALSE(std::filesystem::exists(beside_pdf));
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
}

}  // namespace
}  // namespace quillbird::app
