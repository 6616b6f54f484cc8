/*
 * Tests StoreFiles, which hands out one shared JsonStore per file name in a data folder, and
 * JsonStore, which holds a JSON object in memory and writes it only on save. When a file is absent
 * or does not decode as a JSON object, opening gives an empty store and leaves the file alone. An
 * entry that exists but cannot be read fails with an Io error, and a later open tries it again.
 * save replaces the file whole with an owner-only file, creating the folder when needed. The first
 * save over an undecodable file keeps one dated copy of it and logs a warning.
 */
#include "store/json_store.hpp"

#include "support/deep_json.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillbird::store {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;

// Records a failure without aborting the test and returns nullptr, so callers assert on the
// pointer before using it.
std::shared_ptr<JsonStore> open_or_die(StoreFiles& stores, std::string_view name)
{
    auto opened = stores.open(name);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
}

class StoreFilesTest : public ::testing::Test
{
protected:
    TempDir dir;
    // Declared after dir and before stores, since members are initialised in this order. The
    // folder is never created here, so tests can check that nothing makes it before a save.
    fs::path data = dir.path() / "data";
    StoreFiles stores{data};
};

TEST_F(StoreFilesTest, AbsentFileOpensEmptyAndNothingIsCreated)
{
    const auto store = open_or_die(stores, "tokens.json");
    ASSERT_TRUE(store);

    EXPECT_EQ(store->get("access_token"), std::nullopt);
    EXPECT_FALSE(fs::exists(data));
}

TEST_F(StoreFilesTest, UndecodableFileOpensEmptyAndIsLeftUntouched)
{
    struct Row
    {
        std::string name;
        std::string content;
    };

    // null, an array and a string are valid JSON but not objects, so each counts as undecodable
    // just like broken text.
    const std::vector<Row> rows = {
        {"not json", "{\"settings\": "},
        {"empty", ""},
        {"an array", "[1, 2]"},
        {"a string", "\"settings\""},
        {"null", "null"},
        {"nested too deeply", "{\"settings\": " + testing::nested_arrays(testing::kStackBreakingDepth) + "}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const auto file = folder.write("settings.json", row.content);
        // A fresh StoreFiles for each row, so no store cached by an earlier row is reused.
        StoreFiles fresh(folder.path());

        const auto store = open_or_die(fresh, "settings.json");
        ASSERT_TRUE(store);
        EXPECT_EQ(store->get("settings"), std::nullopt);
        // Unchanged bytes show that opening neither rewrote nor removed the file.
        EXPECT_EQ(read_file(file), row.content);
    }
}

// The copies an undecodable store file left beside itself.
std::vector<fs::path> kept_copies(const fs::path& folder, const std::string& file_name)
{
    std::vector<fs::path> copies;
    for (const auto& name : names_in(folder)) {
        if (name.starts_with(file_name + ".") && name.ends_with(".undecodable")) {
            copies.push_back(folder / name);
        }
    }
    return copies;
}

TEST_F(StoreFilesTest, TheFirstSaveOverAnUndecodableFileKeepsItAsideOnce)
{
    const std::vector<std::string> contents = {
        "{\"settings\": ", "[1, 2]", "{\"settings\": " + testing::nested_arrays(testing::kStackBreakingDepth) + "}"};
    for (const auto& content : contents) {
        SCOPED_TRACE(content.substr(0, 20));
        TempDir folder;
        const auto file = folder.write("settings.json", content);
        StoreFiles fresh(folder.path());
        testing::LogCapture log;
        const auto store = open_or_die(fresh, "settings.json");
        ASSERT_TRUE(store);

        // Two saves: the second writes over a file that now decodes, so it must not keep another
        // copy.
        store->set("settings", {{"alwaysOnTop", true}});
        ASSERT_TRUE(store->save().has_value());
        store->set("settings", {{"alwaysOnTop", false}});
        ASSERT_TRUE(store->save().has_value());

        const auto copies = kept_copies(folder.path(), "settings.json");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_file(copies.front()), content);
        // The copy's name is the file name, a date and a time to the second, then ".undecodable".
        EXPECT_THAT(copies.front().filename().string(),
                    ::testing::MatchesRegex(
                        R"(settings\.json\.[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.undecodable)"));
        EXPECT_EQ(nlohmann::json::parse(read_file(file)),
                  nlohmann::json::parse(R"({"settings":{"alwaysOnTop":false}})"));
        // A WARN line must name both the file and its copy.
        EXPECT_THAT(log.lines(),
                    ::testing::Contains(::testing::AllOf(::testing::StartsWith("[WARN]"),
                                                         ::testing::HasSubstr(file.string()),
                                                         ::testing::HasSubstr(copies.front().string()))));
    }
}

TEST_F(StoreFilesTest, SavingOverADecodableOrAbsentFileKeepsNothingAside)
{
    // tokens.json exists and decodes, while settings.json is absent. Neither may leave a copy.
    dir.write("data/tokens.json", R"({"access_token": "abc"})");
    for (const char* name : {"tokens.json", "settings.json"}) {
        SCOPED_TRACE(name);
        const auto store = open_or_die(stores, name);
        ASSERT_TRUE(store);
        store->set("k", 1);
        ASSERT_TRUE(store->save().has_value());
        EXPECT_TRUE(kept_copies(data, name).empty());
    }
}

TEST_F(StoreFilesTest, ReadsTheKeysOfAnExistingFile)
{
    dir.write("data/tokens.json", R"({"access_token": "abc", "expires_at": 1700000000, "extra": {"a": [true]}})");

    const auto store = open_or_die(stores, "tokens.json");
    ASSERT_TRUE(store);

    EXPECT_EQ(store->get("access_token"), nlohmann::json("abc"));
    EXPECT_EQ(store->get("expires_at"), nlohmann::json(1700000000));
    EXPECT_EQ(store->get("extra"), nlohmann::json::parse(R"({"a": [true]})"));
}

TEST_F(StoreFilesTest, AFileThatExistsButCannotBeReadFailsAndIsTriedAgainOnTheNextOpen)
{
    // A folder at the file's name exists but cannot be read as a file, which gives the Io error.
    fs::create_directories(data / "settings.json");

    const auto failed = stores.open("settings.json");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), ErrorKind::Io);

    fs::remove(data / "settings.json");
    // Succeeding after the folder is gone shows that the failure was not cached.
    EXPECT_TRUE(stores.open("settings.json").has_value());
}

TEST_F(StoreFilesTest, OneStorePerFileNameIsShared)
{
    const auto first = open_or_die(stores, "tokens.json");
    const auto again = open_or_die(stores, "tokens.json");
    const auto other = open_or_die(stores, "settings.json");

    // Both opens return the same shared_ptr, so a change through one is seen through the other.
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    first->set("refresh_token", "r1");
    EXPECT_EQ(again->get("refresh_token"), nlohmann::json("r1"));
    EXPECT_EQ(other->get("refresh_token"), std::nullopt);
}

TEST_F(StoreFilesTest, SetRemoveAndClearChangeOnlyMemoryUntilSaved)
{
    const auto store = open_or_die(stores, "tokens.json");
    store->set("a", 1);
    store->set("b", 2);
    store->set("a", 3);
    store->remove("b");
    // Removing a key that was never set is allowed and changes nothing.
    store->remove("never-set");

    EXPECT_EQ(store->get("a"), nlohmann::json(3));
    EXPECT_EQ(store->get("b"), std::nullopt);
    // Without a save, the data folder still does not exist.
    EXPECT_FALSE(fs::exists(data));

    store->clear();
    EXPECT_EQ(store->get("a"), std::nullopt);
}

TEST_F(StoreFilesTest, SaveCreatesTheFolderAndAnOwnerOnlyFileThatReadsBack)
{
    const auto store = open_or_die(stores, "tokens.json");
    store->set("access_token", "abc");
    store->set("expires_at", 42);

    ASSERT_TRUE(store->save().has_value());

    const auto permissions = fs::status(data / "tokens.json").permissions();
    // Masked to all bits, only owner read and write remain.
    EXPECT_EQ(permissions & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // No temporary file is left beside the store file.
    EXPECT_EQ(names_in(data), std::set<std::string>{"tokens.json"});

    // A new StoreFiles has no cached store, so this reads what is on disk.
    StoreFiles reopened(data);
    const auto read_back = open_or_die(reopened, "tokens.json");
    EXPECT_EQ(read_back->get("access_token"), nlohmann::json("abc"));
    EXPECT_EQ(read_back->get("expires_at"), nlohmann::json(42));
}

TEST_F(StoreFilesTest, SaveReplacesAnExistingFileWhole)
{
    const auto file = dir.write("data/tokens.json", R"({"old": "value", "kept": 1})");
    // The file starts readable by group and others. After the save it is owner-only, so the old
    // file's permissions are not kept.
    fs::permissions(file,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const auto store = open_or_die(stores, "tokens.json");
    store->remove("old");
    store->set("new", true);

    ASSERT_TRUE(store->save().has_value());

    // "old" is gone: the save writes the store's whole object rather than merging it with the
    // disk.
    EXPECT_EQ(nlohmann::json::parse(read_file(file)), nlohmann::json::parse(R"({"kept": 1, "new": true})"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names_in(data), std::set<std::string>{"tokens.json"});
}

TEST_F(StoreFilesTest, SaveFailsWhenTheFolderCannotBeCreated)
{
    // A file where a parent folder must go makes creating the data folder fail.
    dir.write("blocked", "a file where the data folder should be");
    StoreFiles blocked(dir.path() / "blocked" / "data");
    const auto store = open_or_die(blocked, "settings.json");
    store->set("settings", 1);

    const auto saved = store->save();

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind(), ErrorKind::Io);
}

TEST_F(StoreFilesTest, AFailedRenameLeavesNoTemporaryFileBehind)
{
    // A non-empty folder at the target's name cannot be replaced by a file.
    dir.write("data/settings.json/occupied", "x");
    // Built directly from a path and initial content, bypassing StoreFiles.
    JsonStore store(data / "settings.json", nlohmann::json::object());
    store.set("settings", 1);

    ASSERT_FALSE(store.save().has_value());

    // Only the occupied folder remains in data, with no temporary file beside it.
    EXPECT_EQ(names_in(data), std::set<std::string>{"settings.json"});
    EXPECT_EQ(read_file(data / "settings.json" / "occupied"), "x");
}

TEST_F(StoreFilesTest, AStringThatIsNotUtf8FailsToSaveInsteadOfThrowing)
{
    const auto store = open_or_die(stores, "tokens.json");
    // The bytes 0xff 0xfe are not UTF-8, and nlohmann::json's dump throws on such a string by
    // default. save must turn that into an Io error.
    store->set("bad", std::string("\xff\xfe"));

    const auto saved = store->save();

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind(), ErrorKind::Io);
    // The failed save must not leave a file behind.
    EXPECT_FALSE(fs::exists(data / "tokens.json"));
}

TEST_F(StoreFilesTest, ConcurrentSavesOfOneStoreEndWithEveryKeyOnDisk)
{
    constexpr int kWriters = 8;
    const auto store = open_or_die(stores, "tokens.json");
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        // Each thread sets its own key and then saves. The file that ends up on disk must still
        // hold all eight keys, so no save may overwrite the file with an older state.
        writers.emplace_back([&store, i] {
            store->set("key" + std::to_string(i), i);
            EXPECT_TRUE(store->save().has_value());
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }

    const auto on_disk = nlohmann::json::parse(read_file(data / "tokens.json"));
    for (int i = 0; i < kWriters; ++i) {
        // The default of -1 turns a missing key into a failed comparison instead of an exception.
        EXPECT_EQ(on_disk.value("key" + std::to_string(i), -1), i);
    }
    EXPECT_EQ(names_in(data), std::set<std::string>{"tokens.json"});
}

}  // namespace
}  // namespace quillbird::store
