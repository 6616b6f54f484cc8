/*
 * Tests per-target thresholds. Targets that equal http_client, http_protocol, websocket or host,
 * or sit under one of them after "::", are held at warn; every other target is at info. enabled
 * combines that threshold with the record's level, so trace and debug never pass.
 */
#include "logging/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbird::logging {
namespace {

struct ThresholdRow
{
    std::string target;
    Level threshold;
};

TEST(ThresholdFor, HoldsTheFourLibraryModulesToWarnByModulePrefix)
{
    // Only a whole segment counts: "hosting", "http_clientele" and "host:" stay at info. A held
    // name nested under quillbird_desktop_lib does not count either, and the empty target is at
    // info.
    const std::vector<ThresholdRow> rows = {
        {"quillbird_desktop_lib", Level::info},
        {"quillbird_desktop_lib::api::retry", Level::info},
        {"http_client", Level::warn},
        {"http_client::pool", Level::warn},
        {"http_protocol", Level::warn},
        {"http_protocol::h1::decode", Level::warn},
        {"websocket", Level::warn},
        {"websocket::frame", Level::warn},
        {"host", Level::warn},
        {"host::bridge", Level::warn},
        {"hosting", Level::info},
        {"http_clientele", Level::info},
        {"host:", Level::info},
        {"quillbird_desktop_lib::host", Level::info},
        {"", Level::info},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        EXPECT_EQ(threshold_for(row.target), row.threshold);
    }
}

struct EnabledRow
{
    std::string target;
    Level level;
    bool written;
};

TEST(Enabled, DropsDebugEverywhereAndInfoOfHeldLibraries)
{
    const std::vector<EnabledRow> rows = {
        {"quillbird_desktop_lib", Level::trace, false},
        {"quillbird_desktop_lib", Level::debug, false},
        {"quillbird_desktop_lib", Level::info, true},
        {"quillbird_desktop_lib::error", Level::err, true},
        {"http_client", Level::info, false},
        {"http_client", Level::warn, true},
        {"host::windows", Level::info, false},
        {"host::windows", Level::err, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target + " " + std::string(spdlog::level::to_string_view(row.level).data()));
        // A record passes when its level reaches the threshold: err on host::windows is written,
        // info is not.
        EXPECT_EQ(enabled(row.target, row.level), row.written);
    }
}

}  // namespace
}  // namespace quillbird::logging
