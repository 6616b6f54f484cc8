// The page's updater calls as the host answers them, against the stand-in update host, up to the install step.
#include "updater/plugin.hpp"

#include "fakes/update_host.hpp"
#include "minisign_kit.hpp"
#include "support/promised_responder.hpp"

#include <gtest/gtest.h>

namespace quillbird::updater {
namespace {

using testing::MinisignKit;
using testing::PromisedResponder;

// The host serves these bytes as the package, and the test later finds them byte for byte in the
// file the install step recorded.
const std::string kStandInPackage = "the stand-in's package, byte for byte";

class UpdaterPluginTest : public ::testing::Test
{
protected:
    // Returns whether the call succeeded and its JSON result or reason. EXPECT_TRUE on handle()
    // checks the plugin claims `key` at all; wait() then blocks until the plugin answers the
    // responder.
    std::pair<bool, app::Json> call(const std::string& key,
                                    const nlohmann::json& args,
                                    const std::string& window = "main")
    {
        auto responder = std::make_shared<PromisedResponder>();
        EXPECT_TRUE(plugin_.handle(key, args, window, responder));
        return responder->wait();
    }

    // Members are built in declaration order: the kit exists before the host signs its package,
    // the temp folder before `record_` is placed in it, and the plugin comes last since it reads
    // the host's URL, the kit's key and the record path.
    MinisignKit kit_;
    testing::TempDir work_;
    fakes::UpdateHost host_{
        {.version = "1.10.0-rc.1", .package = kStandInPackage, .signature = kit_.sign(kStandInPackage)}};
    // The install runner writes the command it received here as JSON, and the package it was given
    // beside it with ".package" appended.
    std::filesystem::path record_ = work_.path() / "installs";
    app::Runtime runtime_{2, 1};
    // Counts calls of the callback the plugin is given; the end-to-end test expects none after a
    // package tool that returned.
    int ended_ = 0;
    UpdaterPlugin plugin_{std::make_shared<Updater>(UpdaterConfig{.endpoint = host_.manifest_url(),
                                                                  .public_key = kit_.public_key_base64(),
                                                                  .running_version = "1.9.0",
                                                                  .platform_keys = platform_keys(),
                                                                  .allow_loopback_http = true},
                                                    api::HttpClient(),
                                                    recording_install_runner(record_)),
                          runtime_,
                          [this] {
                              ++ended_;
                          }};
};

TEST_F(UpdaterPluginTest, ChecksDownloadsAndInstallsThroughThePagesCalls)
{
    // `rid` is chosen by the updater, so the expected object echoes it back and compares every
    // other field exactly.
    const auto [found, update] = call("plugin:updater|check", nlohmann::json::object());
    ASSERT_TRUE(found) << update.dump();
    EXPECT_EQ(update.dump(),
              app::Json({{"rid", update["rid"]},
                         {"currentVersion", "1.9.0"},
                         {"version", "1.10.0-rc.1"},
                         {"date", "2025-01-01T00:00:00Z"},
                         {"body", "A stand-in update."}})
                  .dump());
    const auto rid = update["rid"].get<std::int64_t>();

    // The page's download passes a progress channel it does not listen to.
    EXPECT_EQ(call("plugin:updater|download", {{"rid", rid}, {"onEvent", {{"__quillbirdChannel", 7}}}}),
              std::make_pair(true, app::Json(nullptr)));
    EXPECT_EQ(host_.package_requests(), 1);
    EXPECT_EQ(call("plugin:updater|install", {{"rid", rid}}), std::make_pair(true, app::Json(nullptr)));

    // Five entries, starting with pkexec: the command the install step handed to the runner.
    const auto recorded = nlohmann::json::parse(testing::read_file(record_));
    ASSERT_EQ(recorded.size(), 5u);
    EXPECT_EQ(recorded[0], "/usr/bin/pkexec");
    EXPECT_EQ(testing::read_file(record_.string() + ".package"), kStandInPackage);
    EXPECT_EQ(ended_, 0) << "a package tool that came back leaves the restart to the page";
    // Closing the update through the resources plugin also succeeds for a rid this plugin handed
    // out.
    EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}), std::make_pair(true, app::Json(nullptr)));
}

TEST_F(UpdaterPluginTest, RejectsCallsItCannotServe)
{
    struct Row
    {
        const char* name;
        const char* key;
        nlohmann::json args;
    };

    // Each of these calls is claimed by the plugin but answered with a failure whose reason is a
    // string.
    const Row rows[] = {
        {"download without rid", "plugin:updater|download", nlohmann::json::object()},
        {"download with a text rid", "plugin:updater|download", {{"rid", "1"}}},
        {"download of an unknown update", "plugin:updater|download", {{"rid", 99}}},
        {"install before any download", "plugin:updater|install", {{"rid", 99}}},
        {"close of an unknown update", "plugin:resources|close", {{"rid", 99}}},
        {"arguments not an object", "plugin:updater|install", nlohmann::json::array()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [ok, reason] = call(row.key, row.args);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(reason.is_string()) << reason.dump();
    }
    // No row reached the install runner, since it would have created the record file.
    EXPECT_FALSE(std::filesystem::exists(record_));
    auto responder = std::make_shared<PromisedResponder>();
    // A key the plugin does not serve makes handle() return false rather than answering the
    // responder.
    EXPECT_FALSE(plugin_.handle("plugin:process|restart", nlohmann::json::object(), "main", responder));
}

}  // namespace
}  // namespace quillbird::updater
