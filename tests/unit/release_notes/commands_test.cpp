/*
 * Tests three release-notes commands (check_whats_new, acknowledge_version and get_release_notes)
 * as the front end reaches them, looked up by name in the application's command table. FakeApp
 * gives an app handle over a temporary data folder; release_notes.json in that folder holds the
 * acknowledged version and cached notes, and ReleaseHost serves tag lookups and counts them. The
 * helpers run a command as the dispatcher would, pull out the answered JSON or the error record,
 * and lay out settings.json in the states the first-run check must tell apart. The tests pin when
 * notes are due, what is written when, the failure messages and what is logged.
 */
#include "release_notes/commands.hpp"

#include "app/commands.hpp"
#include "app_context/app_context.hpp"
#include "fakes/release_host.hpp"
#include "release_notes/store.hpp"
#include "support/fake_app.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"
#include "support/run_to_end.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillbird::release_notes {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;

constexpr std::string_view kFetchedLine =
    "[INFO][quillbird_desktop_lib::release_notes::commands] release notes fetched version={}";

// A command of the application's table, run as the dispatcher runs it.
app::Outcome call(const app::AppHandle& app,
                  std::string_view name,
                  const nlohmann::json& args = nlohmann::json::object())
{
    // Scans the table for the name. An async command's WaitingBody is driven to completion with
    // run_to_end and a sync one is called directly, and each branch also checks that the declared
    // mode matches the body kind.
    for (const auto& command : app::all_commands()) {
        if (command.name != name) {
            continue;
        }
        const app::Args parsed(name, args);
        if (const auto* waiting = std::get_if<app::WaitingBody>(&command.body)) {
            EXPECT_EQ(command.mode, app::Mode::Async);
            return testing::run_to_end((*waiting)(app, parsed));
        }
        EXPECT_EQ(command.mode, app::Mode::Sync);
        return std::get<app::Body>(command.body)(app, parsed);
    }
    // An unknown name fails the test and returns a null answer so the caller can go on.
    ADD_FAILURE() << "no command " << name;
    return app::answer_null();
}

// The answered JSON; a failed call fails the test and reads as the string "failed".
app::Json answered(const app::Outcome& outcome)
{
    if (!outcome) {
        ADD_FAILURE() << "the call failed";
        return "failed";
    }
    return *outcome;
}

// {kind, message} of a failed body.
nlohmann::json error_record(const app::Outcome& outcome)
{
    // A dispatch failure, the other alternative of the error, is unexpected here too; the result
    // is the AppError's to_json form with kind and message.
    if (outcome.has_value() || !std::holds_alternative<AppError>(outcome.error())) {
        ADD_FAILURE() << "expected an error";
        return nullptr;
    }
    return nlohmann::json(std::get<AppError>(outcome.error()).to_json());
}

std::optional<std::string> recorded_version(const app::AppHandle& app)
{
    return get_last_acknowledged_version(app).value();
}

// States of the settings.json path; the check counts any entry there, even a folder or a broken
// link, as a sign of an earlier install.
enum class SettingsEntry
{
    None,
    File,
    Folder,
    DanglingLink,
};

void place_settings(const fs::path& data_dir, SettingsEntry entry)
{
    const auto path = data_dir / "settings.json";
    switch (entry) {
    case SettingsEntry::None:
        break;
    case SettingsEntry::File:
        std::ofstream(path) << R"({"settings":{"alwaysOnTop":false,"finderQuickAction":true}})";
        break;
    case SettingsEntry::Folder:
        fs::create_directories(path);
        break;
    case SettingsEntry::DanglingLink:
        // The link points at a name that is never created, so fs::exists on the path is false even
        // though an entry is there.
        fs::create_symlink(data_dir / "gone", path);
        break;
    }
}

TEST(CheckWhatsNew, DecisionTable)
{
    struct Row
    {
        std::string name;
        std::optional<nlohmann::json> recorded;  // the stored "last_acknowledged_version"; nothing: no file
        SettingsEntry settings;
        std::string running;
        bool due;
        std::optional<std::string> recorded_after;
    };

    // Notes are due when a recorded version differs from the running one as text, or when nothing
    // is recorded and settings.json exists; with neither, the running version becomes the first
    // record. So "1.5.0 " with a trailing space is due against 1.5.0, and a stored number counts
    // as no record and is replaced when no settings exist.
    const std::vector<Row> rows = {
        {"first installation records the running version", std::nullopt, SettingsEntry::None, "1.5.0", false, "1.5.0"},
        {"settings left by an earlier version", std::nullopt, SettingsEntry::File, "1.5.0", true, std::nullopt},
        {"a folder named settings.json counts", std::nullopt, SettingsEntry::Folder, "1.5.0", true, std::nullopt},
        {"a dangling link named settings.json counts",
         std::nullopt,
         SettingsEntry::DanglingLink,
         "1.5.0",
         true,
         std::nullopt},
        {"the same version", "1.5.0", SettingsEntry::File, "1.5.0", false, "1.5.0"},
        {"an update", "1.4.0", SettingsEntry::None, "1.5.0", true, "1.4.0"},
        {"a downgrade", "1.5.0", SettingsEntry::File, "1.4.0", true, "1.5.0"},
        {"no ordering, only text", "1.5.0 ", SettingsEntry::None, "1.5.0", true, "1.5.0 "},
        {"a pre-release differs", "1.5.0", SettingsEntry::None, "1.5.0-beta.1", true, "1.5.0"},
        {"a number counts as nothing recorded", 150, SettingsEntry::None, "1.5.0", false, "1.5.0"},
        {"a number, with settings", 150, SettingsEntry::File, "1.5.0", true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp fake;
        const auto app = fake.handle();
        if (row.recorded) {
            // The value is written as JSON so a row can store a number instead of a string.
            fake.temp.write("release_notes.json", nlohmann::json{{"last_acknowledged_version", *row.recorded}}.dump());
        }
        place_settings(fake.temp.path(), row.settings);

        EXPECT_EQ(check_whats_new(app, row.running), Result<bool>(row.due));
        EXPECT_EQ(recorded_version(app), row.recorded_after);
        // Only a first installation writes, and reading never creates the file.
        EXPECT_EQ(fs::exists(fake.temp.path() / "release_notes.json"),
                  row.recorded.has_value() || row.recorded_after.has_value());
    }
}

TEST(CheckWhatsNew, AfterAnUpgradeStaysDueUntilAcknowledged)
{
    FakeApp fake;
    const auto app = fake.handle();
    place_settings(fake.temp.path(), SettingsEntry::File);

    // Checking records nothing after an upgrade, so it stays due; only acknowledge_version clears
    // it, and a later running version makes it due again.
    EXPECT_EQ(check_whats_new(app, "1.5.0"), Result<bool>(true));
    EXPECT_EQ(check_whats_new(app, "1.5.0"), Result<bool>(true));
    ASSERT_TRUE(acknowledge_version(app, "1.5.0").has_value());
    EXPECT_EQ(check_whats_new(app, "1.5.0"), Result<bool>(false));
    EXPECT_EQ(check_whats_new(app, "1.6.0"), Result<bool>(true));
}

TEST(CheckWhatsNew, FailsWhenTheStoreCannotBeReadOrTheFirstRecordCannotBeSaved)
{
    FakeApp unreadable;
    // A folder where the store file goes makes reading fail, giving the access message.
    fs::create_directories(unreadable.temp.path() / "release_notes.json");
    EXPECT_EQ(error_record(call(unreadable.handle(), "check_whats_new")),
              (nlohmann::json{{"kind", "state"},
                              {"message", "Could not access release notes store. Please restart the app."}}));

    testing::TempDir root;
    root.write("blocked", "a file where the data folder should be");
    // A regular file where a parent folder must be stops the data folder from being created;
    // reading finds no record, so the failure comes from the first save and carries the save
    // message.
    FakeApp blocked({.data_dir = root.path() / "blocked" / "data"});
    EXPECT_EQ(
        error_record(call(blocked.handle(), "check_whats_new")),
        (nlohmann::json{{"kind", "state"}, {"message", "Could not save version acknowledgment. Please try again."}}));
}

TEST(CheckWhatsNew, ShowsTheRecordedVersionEscapedInItsDebugForm)
{
    EXPECT_EQ(recorded_version_debug_form(std::nullopt), "None");
    EXPECT_EQ(recorded_version_debug_form("1.4.0"), R"(Some("1.4.0"))");
    EXPECT_EQ(recorded_version_debug_form("1\"4\\0\n\x01"), R"(Some("1\"4\\0\n\u0001"))");
}

TEST(AcknowledgeVersion, RecordsThePackageVersionEvenWithoutAFile)
{
    FakeApp fake;
    const auto app = fake.handle();
    testing::LogCapture log;
    // The command takes no version argument and records the running package version.
    const std::string running(app_context::package_version_text());

    EXPECT_EQ(answered(call(app, "acknowledge_version")), nullptr);

    EXPECT_EQ(recorded_version(app), running);
    EXPECT_EQ(log.lines_of(kCommandsLogTarget),
              std::vector<std::string>{
                  fmt::format("[INFO][{}] version acknowledged version={}", kCommandsLogTarget, running)});
    EXPECT_EQ(answered(call(app, "check_whats_new")), false);
}

TEST(AcknowledgeVersion, ThatCannotSaveFailsAndLogsNothing)
{
    testing::TempDir root;
    root.write("blocked", "a file where the data folder should be");
    FakeApp blocked({.data_dir = root.path() / "blocked" / "data"});
    testing::LogCapture log;

    EXPECT_EQ(
        error_record(call(blocked.handle(), "acknowledge_version")),
        (nlohmann::json{{"kind", "state"}, {"message", "Could not save version acknowledgment. Please try again."}}));
    // No log line, as the acknowledged line appears only after a successful save.
    EXPECT_TRUE(log.lines().empty());
}

class GetReleaseNotesTest : public ::testing::Test
{
protected:
    // The app handle already exists when this runs, yet later calls see the new endpoint, which
    // the offline test also relies on when it changes it again.
    GetReleaseNotesTest() { fake.endpoints.release_tags_api = host.tags_api_url(); }

    app::Outcome get(const app::AppHandle& app, std::string_view version)
    {
        return call(app, "get_release_notes", {{"version", version}});
    }

    fakes::ReleaseHost host;
    FakeApp fake;
    app::AppHandle app = fake.handle();
    testing::LogCapture log;
};

TEST_F(GetReleaseNotesTest, FetchesOnceThenAnswersFromTheCacheAcrossRestarts)
{
    const auto first = answered(get(app, "1.9.0"));

    // Only the body's start and end are checked, and the body is copied from the answer, so the
    // full dump comparison fixes key order and the other fields.
    const std::string body = first.value("body", "");
    EXPECT_EQ(first.dump(),
              app::Json({{"version", "1.9.0"}, {"body", body}, {"publishedAt", "2026-01-15T09:30:00Z"}}).dump());
    EXPECT_TRUE(body.starts_with("### Improvements\n- Forms fill")) << body;
    EXPECT_TRUE(body.ends_with("Read more on [the blog](https://quillbird.app/blog).")) << body;
    EXPECT_EQ(host.lookups(), 1);
    EXPECT_EQ(log.lines_of(kCommandsLogTarget), std::vector<std::string>{fmt::format(kFetchedLine, "1.9.0")});

    log.clear();
    EXPECT_EQ(answered(get(app, "1.9.0")), first);
    // A new FakeApp on the same data folder acts as a restart; it answers without a further
    // lookup, so the cache lives on disk.
    FakeApp restarted({.data_dir = fake.temp.path()});
    restarted.endpoints.release_tags_api = host.tags_api_url();
    EXPECT_EQ(answered(get(restarted.handle(), "1.9.0")), first);
    EXPECT_EQ(host.lookups(), 1);
    EXPECT_TRUE(log.lines_of(kCommandsLogTarget).empty());
}

TEST_F(GetReleaseNotesTest, FilesNotesUnderTheVersionAsAsked)
{
    // The version is used exactly as given for both the cache key and the answer; no leading v is
    // stripped.
    const auto first = answered(get(app, "v1.9.0"));

    EXPECT_EQ(first.value("version", ""), "v1.9.0");
    EXPECT_EQ(answered(get(app, "v1.9.0")), first);
    EXPECT_EQ(host.lookups(), 1);
    EXPECT_EQ(log.lines_of(kCommandsLogTarget), std::vector<std::string>{fmt::format(kFetchedLine, "v1.9.0")});
}

TEST_F(GetReleaseNotesTest, OfflineOnlyTheCachedVersionAnswers)
{
    const auto first = answered(get(app, "1.9.0"));
    // With the host unreachable, the cached version still answers while an uncached one gets the
    // connection error.
    fake.endpoints.release_tags_api = testing::refused_url("/tags");

    EXPECT_EQ(answered(get(app, "1.9.0")), first);
    EXPECT_EQ(error_record(get(app, "2.0.0")),
              (nlohmann::json{{"kind", "api"},
                              {"message", "Could not fetch release notes. Please check your internet connection"}}));
}

TEST_F(GetReleaseNotesTest, AFetchWhoseCacheSaveFailsAnswersTheSaveErrorAndFetchesAgainNextTime)
{
    // Nothing is cached before the folder takes the store file's place.
    ASSERT_EQ(get_cached_release_notes(app, "1.9.0"), Result<std::optional<ReleaseNotes>>(std::nullopt));
    const auto file = fake.temp.path() / "release_notes.json";
    fs::create_directories(file);

    EXPECT_EQ(
        error_record(get(app, "1.9.0")),
        (nlohmann::json{{"kind", "state"}, {"message", "Could not save release notes cache. Please try again."}}));
    // The fetched line is not logged when the save fails.
    EXPECT_TRUE(log.lines_of(kCommandsLogTarget).empty());

    fs::remove(file);
    EXPECT_EQ(answered(get(app, "1.9.0")).value("version", ""), "1.9.0");
    // Two lookups: the failed save cached nothing, so the second call fetched again.
    EXPECT_EQ(host.lookups(), 2);
}

TEST_F(GetReleaseNotesTest, AVersionThatIsNotAStringIsRefusedBeforeTheBodyRuns)
{
    // A number where a string is expected fails in argument parsing as a DispatchFailure, before
    // the body runs, so the host sees no lookup.
    const auto outcome = call(app, "get_release_notes", {{"version", 190}});

    ASSERT_FALSE(outcome.has_value());
    ASSERT_TRUE(std::holds_alternative<app::DispatchFailure>(outcome.error()));
    EXPECT_TRUE(std::get<app::DispatchFailure>(outcome.error())
                    .text.starts_with("invalid args `version` for command `get_release_notes`"));
    EXPECT_EQ(host.lookups(), 0);
}

}  // namespace
}  // namespace quillbird::release_notes
