#include "app/setup.hpp"

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace quillbird::app {
namespace {

using namespace std::chrono_literals;

TEST(SetupApp, AnnouncesTheStartAndPrunesOldLogsOnTheBlockingPool)
{
    testing::TempDir logs;
    const auto old_log = logs.write("app_2025-01-01_10-00-00.log", "old");
    const auto current = logs.write("app.log", "today");
    testing::set_age(old_log, 31 * 24h);

    testing::LogCapture log;
    {
        Runtime runtime(1, 1);
        setup_app(runtime, logs.path(), {});
        runtime.shutdown();
    }
    EXPECT_EQ(log.lines().front(), "[INFO][quillbird_desktop_lib] app started");
    EXPECT_FALSE(std::filesystem::exists(old_log));
    EXPECT_TRUE(std::filesystem::exists(current));
}

}  // namespace
}  // namespace quillbird::app
