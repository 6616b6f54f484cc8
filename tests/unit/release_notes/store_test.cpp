/*
 * Checks the release notes store, which keeps one JSON file, release_notes.json in the app's temp
 * folder. The file holds a "cache" object of notes keyed by their exact version text and a
 * "last_acknowledged_version" string. The fixture writes raw JSON into that file, parses what the
 * store saved, and unwraps cache lookups made through one app handle. Reads of a missing file find
 * nothing and create no file. A single stored entry that fails to decode makes the whole cache
 * read as empty, and the next save rewrites it. The store keeps answering from what it loaded even
 * after saves to its file fail.
 */
#include "release_notes/store.hpp"

#include "support/expect_error.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::release_notes {
namespace {

namespace fs = std::filesystem;
using testing::expect_state_error;
using testing::FakeApp;

// Notes with all three fields set; the tests compare the stored JSON against exactly these texts.
const ReleaseNotes kNotes153{"1.5.3", "- Fixed the upload", "2026-01-15T09:30:00Z"};
// Notes without a publication date, which the store writes as a null publishedAt.
const ReleaseNotes kNotes140{"1.4.0", "- Older", std::nullopt};

class ReleaseNotesStoreTest : public ::testing::Test
{
protected:
    // The path the store is expected to use; tests read it back or put a folder there to make
    // access fail.
    fs::path file() const { return app.temp.path() / "release_notes.json"; }

    // Has to run before the first store call on the handle, because the failed-save test shows the
    // store keeps answering from what it loaded rather than rereading the file.
    void store(const nlohmann::json& content) { app.temp.write("release_notes.json", content.dump()); }

    nlohmann::json stored() const { return nlohmann::json::parse(testing::read_file(file())); }

    std::optional<ReleaseNotes> cached(std::string_view version) const
    {
        // Unwraps the Result, so only calls that must succeed go through here; tests of failures
        // call the store functions directly.
        return get_cached_release_notes(handle, version).value();
    }

    FakeApp app;
    // Declared after app so that app already exists when its handle is taken.
    app::AppHandle handle = app.handle();
};

TEST_F(ReleaseNotesStoreTest, WithoutAFileNothingIsStoredAndNothingIsWritten)
{
    EXPECT_EQ(cached("1.5.3"), std::nullopt);
    // A missing acknowledged version reads as an empty optional, not as an error.
    EXPECT_EQ(get_last_acknowledged_version(handle), Result<std::optional<std::string>>(std::nullopt));
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ReleaseNotesStoreTest, CachedNotesAreFoundByTheirExactVersionText)
{
    ASSERT_TRUE(cache_release_notes(handle, kNotes153).has_value());

    // Shows the saved layout: each entry sits under its version string and carries the version
    // again, with the date under the camelCase key publishedAt.
    EXPECT_EQ(stored()["cache"], nlohmann::json::parse(R"({"1.5.3":{"version":"1.5.3","body":"- Fixed the upload",
                                     "publishedAt":"2026-01-15T09:30:00Z"}})"));
    EXPECT_EQ(cached("1.5.3"), kNotes153);
    // Lookups compare the key text exactly: no v prefix is stripped, nothing is trimmed, and a
    // shorter version is no match.
    for (const char* other : {"v1.5.3", "1.5.3 ", " 1.5.3", "1.5"}) {
        EXPECT_EQ(cached(other), std::nullopt) << other;
    }
}

// What a cache write and the lookups make of what the file held before.
TEST_F(ReleaseNotesStoreTest, CacheTable)
{
    // One case of the table: the file content before, lookups made before the write with the notes
    // each must yield, and the cache expected after caching kNotes153.
    struct Row
    {
        std::string name;
        nlohmann::json before;
        std::vector<std::pair<std::string, std::optional<ReleaseNotes>>> lookups;  // before the write
        nlohmann::json cache_after;                                                // after caching kNotes153
    };

    // to_json's result is converted to nlohmann::json so it compares equal to the saved entries.
    const nlohmann::json entry153 = nlohmann::json(to_json(kNotes153));
    const nlohmann::json entry140 = nlohmann::json(to_json(kNotes140));
    const std::vector<Row> rows = {
        {"another version stays, the same version is replaced",
         {{"cache", {{"1.4.0", entry140}, {"1.5.3", {{"version", "1.5.3"}, {"body", "old"}}}}}},
         {{"1.4.0", kNotes140}, {"1.5.3", ReleaseNotes{"1.5.3", "old", std::nullopt}}},
         {{"1.4.0", entry140}, {"1.5.3", entry153}}},
        {"an entry without publishedAt, or as an array, reads back",
         {{"cache", {{"1.4.0", {{"version", "1.4.0"}, {"body", "- Older"}}}, {"1.4.1", {"1.4.1", "", nullptr}}}}},
         {{"1.4.0", kNotes140}, {"1.4.1", ReleaseNotes{"1.4.1", "", std::nullopt}}},
         {{"1.4.0", entry140},
          {"1.4.1", {{"version", "1.4.1"}, {"body", ""}, {"publishedAt", nullptr}}},
          {"1.5.3", entry153}}},
        {"one entry without a body empties the whole cache",
         {{"cache", {{"1.4.0", entry140}, {"1.4.1", {{"version", "1.4.1"}}}}}},
         {{"1.4.0", std::nullopt}},
         {{"1.5.3", entry153}}},
        {"one entry with a numeric publishedAt empties the whole cache",
         {{"cache", {{"1.4.0", entry140}, {"1.4.1", {{"version", "1.4.1"}, {"body", ""}, {"publishedAt", 5}}}}}},
         {{"1.4.0", std::nullopt}},
         {{"1.5.3", entry153}}},
        {"a string", {{"cache", "1.4.0"}}, {{"1.4.0", std::nullopt}}, {{"1.5.3", entry153}}},
        {"an array", {{"cache", nlohmann::json::array({entry140})}}, {{"0", std::nullopt}}, {{"1.5.3", entry153}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh app per row, so nothing loaded for one row carries into the next.
        FakeApp fresh;
        const auto fresh_handle = fresh.handle();
        nlohmann::json before = row.before;
        // Every row also stores an acknowledged version, so each write is checked to keep it.
        before["last_acknowledged_version"] = "1.4.0";
        fresh.temp.write("release_notes.json", before.dump());

        // Lookups run first, against the file as written, so they test decoding rather than the
        // entry just cached.
        for (const auto& [version, notes] : row.lookups) {
            EXPECT_EQ(get_cached_release_notes(fresh_handle, version).value(), notes) << version;
        }
        ASSERT_TRUE(cache_release_notes(fresh_handle, kNotes153).has_value());

        const auto after = nlohmann::json::parse(testing::read_file(fresh.temp.path() / "release_notes.json"));
        // In the tolerant rows the old entries come back in the full three-key object form; in the
        // second row the array entry becomes an object with a null publishedAt.
        EXPECT_EQ(after["cache"], row.cache_after);
        EXPECT_EQ(after["last_acknowledged_version"], "1.4.0");
    }
}

TEST_F(ReleaseNotesStoreTest, TheAcknowledgedVersionIsReadOnlyAsAStringAndLeavesTheCacheAlone)
{
    // A numeric acknowledged version beside a valid cache.
    store({{"last_acknowledged_version", 150}, {"cache", {{"1.4.0", nlohmann::json(to_json(kNotes140))}}}});
    // A value that is not a string reads as no acknowledged version instead of failing the call.
    EXPECT_EQ(get_last_acknowledged_version(handle), Result<std::optional<std::string>>(std::nullopt));

    // Replaces the bad value; the cache loaded with it must survive the save.
    ASSERT_TRUE(set_last_acknowledged_version(handle, "1.5.0").has_value());

    EXPECT_EQ(get_last_acknowledged_version(handle), Result<std::optional<std::string>>("1.5.0"));
    EXPECT_EQ(stored()["last_acknowledged_version"], "1.5.0");
    EXPECT_EQ(cached("1.4.0"), kNotes140);
}

TEST_F(ReleaseNotesStoreTest, AFileThatCannotBeReadFailsEveryOperation)
{
    // A folder at the file's path makes the store unable to read it.
    fs::create_directories(file());
    const auto message = "Could not access release notes store. Please restart the app.";

    // Every operation, reads included, fails with this same message when the file cannot be
    // loaded.
    expect_state_error(get_cached_release_notes(handle, "1.5.3"), message);
    expect_state_error(cache_release_notes(handle, kNotes153), message);
    expect_state_error(get_last_acknowledged_version(handle), message);
    expect_state_error(set_last_acknowledged_version(handle, "1.5.3"), message);
}

// The store is open when its file's path turns into a folder, so only the save fails.
TEST_F(ReleaseNotesStoreTest, AFailedSaveLeavesNothingBehindInMemory)
{
    store({{"last_acknowledged_version", "1.4.0"}, {"cache", {{"1.4.0", nlohmann::json(to_json(kNotes140))}}}});
    // Loads the store while the file is still readable.
    ASSERT_EQ(cached("1.4.0"), kNotes140);
    fs::remove(file());
    // Turns the path into a folder after loading, so only writing fails.
    fs::create_directories(file());

    // Each kind of save reports its own message.
    expect_state_error(cache_release_notes(handle, kNotes153), "Could not save release notes cache. Please try again.");
    expect_state_error(set_last_acknowledged_version(handle, "1.5.3"),
                       "Could not save version acknowledgment. Please try again.");

    // Neither failed change shows up in memory: the new notes are absent and the old values stay.
    EXPECT_EQ(cached("1.5.3"), std::nullopt);
    EXPECT_EQ(cached("1.4.0"), kNotes140);
    EXPECT_EQ(get_last_acknowledged_version(handle), Result<std::optional<std::string>>("1.4.0"));
}

}  // namespace
}  // namespace quillbird::release_notes
