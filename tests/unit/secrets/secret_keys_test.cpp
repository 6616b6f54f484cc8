/*
 * Tests SecretKeys, which keeps a JsonStore file's secrets in a CredentialStore under names such
 * as "tokens.json/refresh_token#2". The number is a per-key generation the file records under
 * kHeldSecretsKey, and generation 0 is the bare name. Each write goes one generation past the
 * named one, so the secret the saved file names is never overwritten. remove_unnamed then deletes
 * items the file no longer names, and forget deletes the keys' items. A secret no store takes goes
 * into the file itself, with a warning through FallbackNotice. Files last saved by an earlier
 * release, which list plain names under kEarlierReleaseHeldKeysKey, are covered too.
 */
#include "secrets/secret_keys.hpp"

#include "secrets/credential_store.hpp"
#include "store/json_store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbird::secrets {
namespace {

// The log target the notice writes under; it appears in brackets in the expected log lines.
constexpr std::string_view kTarget = "quillbird_desktop_lib::secrets::test";

// The fake credential store, running a test's step once before the next read (another thread's save, say).
class InterleavingCredentialStore final : public CredentialStore
{
public:
    // The fake store that holds the secrets and whose flags tests switch; every call is passed
    // through to it.
    testing::FakeCredentialStore inner;
    // A step run once, just before the next get reaches inner.
    std::function<void()> before_next_get;

    bool available() override { return inner.available(); }

    std::expected<std::optional<std::string>, std::string> get(std::string_view name) override
    {
        // std::exchange empties before_next_get before the step runs, so any get made by the step
        // itself, or made later, goes straight to inner and the step cannot recurse.
        if (auto step = std::exchange(before_next_get, nullptr)) {
            step();
        }
        return inner.get(name);
    }

    std::expected<void, std::string> set(std::string_view name, std::string_view secret) override
    {
        return inner.set(name, secret);
    }

    std::expected<void, std::string> remove(std::string_view name) override { return inner.remove(name); }

    std::expected<std::vector<std::string>, std::string> names_starting_with(std::string_view prefix) override
    {
        return inner.names_starting_with(prefix);
    }
};

class SecretKeysTest : public ::testing::Test
{
protected:
    testing::LogCapture log;
    testing::TempDir dir;
    // The file SecretKeys records into, starting as an empty JSON object.
    store::JsonStore file{dir.path() / "tokens.json", nlohmann::json::object()};
    InterleavingCredentialStore credentials;
    // Calls the secrets "test secrets" in log messages and logs under kTarget.
    FallbackNotice notice{kTarget, "test secrets"};
    // Declared after the file, store and notice it is built from, so those exist first.
    SecretKeys keys{file, "tokens.json", credentials, notice};
};

TEST_F(SecretKeysTest, ASecretRefusedAfterAnEarlierOneWasTakenReplacesItFromTheFile)
{
    keys.set("refresh_token", "first-secret");
    // The first write lands in the store as generation 1.
    ASSERT_EQ(file.get(kHeldSecretsKey), nlohmann::json::parse(R"({"refresh_token": 1})"));

    // From here on the store refuses every set.
    credentials.inner.refusing_sets = true;
    keys.set("refresh_token", "second-secret");

    // The refused secret goes into the file under its own key, while the generation record still
    // names 1.
    EXPECT_EQ(file.get("refresh_token"), nlohmann::json("second-secret"));
    EXPECT_EQ(file.get(kHeldSecretsKey), nlohmann::json::parse(R"({"refresh_token": 1})"));
    // A value in the file wins over the generation record, so the read gives the new secret, not
    // the one held as generation 1.
    EXPECT_EQ(keys.get("refresh_token"), nlohmann::json("second-secret"));
    // Exactly one warning, naming the file the secret fell back to.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines().front(),
              "[WARN][quillbird_desktop_lib::secrets::test] no credential store took the test secrets (the item was "
              "refused); they stay in tokens.json, readable by this user only");

    // The saved file may still name generation 1: the next write counts on past it.
    credentials.inner.refusing_sets = false;
    keys.set("refresh_token", "third-secret");
    // #1 still holds the first secret because nothing called remove_unnamed in between.
    EXPECT_EQ(credentials.inner.secrets().at("tokens.json/refresh_token#1"), "first-secret");
    EXPECT_EQ(credentials.inner.secrets().at("tokens.json/refresh_token#2"), "third-secret");
    // The store's secret is read now, so the value the refused write left in the file no longer
    // wins.
    EXPECT_EQ(keys.get("refresh_token"), nlohmann::json("third-secret"));
}

TEST_F(SecretKeysTest, AnEarlierReleasesListThatIsNotAListOfNamesHoldsNothingAndIsReplacedByTheNextWrite)
{
    // A bare string, an array with non-string members, and null: none of them is a list of names.
    for (const auto& list : {nlohmann::json("refresh_token"), nlohmann::json::array({1, nullptr}), nlohmann::json()}) {
        SCOPED_TRACE(list.dump());
        file.set(kEarlierReleaseHeldKeysKey, list);
        // A plain value beside the malformed list, which is what the read must then find.
        file.set("refresh_token", "in-the-file");

        // The malformed list claims nothing, so the value in the file is read.
        EXPECT_EQ(keys.get("refresh_token"), nlohmann::json("in-the-file"));

        keys.set("access_token", "held");
        // The next write drops the list and records only the new key's generation.
        EXPECT_EQ(file.get(kEarlierReleaseHeldKeysKey), std::nullopt);
        EXPECT_EQ(file.get(kHeldSecretsKey), nlohmann::json::parse(R"({"access_token": 1})"));
        EXPECT_EQ(keys.get("access_token"), nlohmann::json("held"));
        // The other key's value in the file is untouched by the write.
        EXPECT_EQ(keys.get("refresh_token"), nlohmann::json("in-the-file"));
        // Empties the file so each list starts from the same file contents.
        file.clear();
    }
}

TEST_F(SecretKeysTest, AReadWhoseSecretASaveRetiredMeanwhileReadsTheNewOne)
{
    keys.set("access_token", "old-access");
    // Nothing older is left to delete, so the store holds only #1.
    keys.remove_unnamed();
    // Runs just before the first store read inside the get below: another SecretKeys over the same
    // file and store writes generation 2 and deletes #1.
    credentials.before_next_get = [this] {
        SecretKeys other_thread{file, "tokens.json", credentials, notice};
        other_thread.set("access_token", "new-access");
        other_thread.remove_unnamed();
    };

    // Whatever the read took from the file before its first store lookup may name the deleted #1,
    // yet it must return the new secret.
    EXPECT_EQ(keys.get("access_token"), nlohmann::json("new-access"));
}

// Which release saved the file last decides which secret it names: this one records generations, an earlier one
// lists plain names (and keeps whatever else the file had), and either writes a secret no store takes into the file.
TEST_F(SecretKeysTest, TheFileNamesTheSecretOfTheReleaseThatSavedItLast)
{
    ASSERT_TRUE(credentials.inner.set("tokens.json/refresh_token", "plain").has_value());
    // The store holds both the bare-name item and generation 3 for the same key, so each row's
    // answer shows which one the file names.
    ASSERT_TRUE(credentials.inner.set("tokens.json/refresh_token#3", "third").has_value());

    struct Row
    {
        std::string_view name;
        std::string_view file;
        std::optional<std::string_view> expected;
    };

    // Worked cases: {"refresh_token": 3} names #3 and reads "third", and 0 names the bare item
    // "plain". An earlier release's list naming the key wins over generations and reads "plain". A
    // list without the key, or no list but a value in the file, gives the file's value, and
    // "secret_generations" is ignored, so only the list counts there. A generation for another
    // key, a negative one, one written as text, or a record that is not an object names nothing.
    for (const auto& row : {
             Row{"generation 3", R"({"held_secret_generations": {"refresh_token": 3}})", "third"},
             Row{"generation 0 is the plain name", R"({"held_secret_generations": {"refresh_token": 0}})", "plain"},
             Row{"an earlier release's list, over generations it did not know",
                 R"({"secrets_in_credential_store": ["refresh_token"],
                     "held_secret_generations": {"refresh_token": 3}})",
                 "plain"},
             Row{"a list of an earlier release without the key",
                 R"({"secrets_in_credential_store": ["access_token"], "refresh_token": "in-the-file",
                     "held_secret_generations": {"refresh_token": 3}})",
                 "in-the-file"},
             Row{"a value an earlier release wrote into the file, beside generations it did not know",
                 R"({"refresh_token": "in-the-file", "held_secret_generations": {"refresh_token": 3}})",
                 "in-the-file"},
             Row{"a file of an earlier release with generations of a development build",
                 R"({"secrets_in_credential_store": ["refresh_token"], "secret_generations": {"refresh_token": 3}})",
                 "plain"},
             Row{"another key's generation", R"({"held_secret_generations": {"access_token": 3}})", std::nullopt},
             Row{"a negative generation", R"({"held_secret_generations": {"refresh_token": -3}})", std::nullopt},
             Row{"a generation as text", R"({"held_secret_generations": {"refresh_token": "3"}})", std::nullopt},
             Row{"generations that are not an object", R"({"held_secret_generations": [3]})", std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        // Clears the file and copies in each top-level key of the row, as a saved file would have
        // them.
        file.clear();
        const auto content = nlohmann::json::parse(row.file);
        for (const auto& [key, value] : content.items()) {
            file.set(key, value);
        }
        // An empty expectation means the read finds no secret at all.
        const auto expected = row.expected ? std::optional(nlohmann::json(*row.expected)) : std::nullopt;
        EXPECT_EQ(keys.get("refresh_token"), expected);
    }
}

TEST_F(SecretKeysTest, AWriteToAFileOfAnEarlierReleaseCountsOnFromTheGenerationsItLeftAndNeverOverwritesTheNamedOne)
{
    // This release wrote generation 3, an earlier one then saved its own plain secrets over the file.
    ASSERT_TRUE(credentials.inner.set("tokens.json/refresh_token", "earlier-release").has_value());
    ASSERT_TRUE(credentials.inner.set("tokens.json/refresh_token#3", "before-going-back").has_value());
    // The file lists the key by its plain name and still records generation 3 for both keys.
    file.set(kEarlierReleaseHeldKeysKey, nlohmann::json::array({"refresh_token"}));
    file.set(kHeldSecretsKey, nlohmann::json::parse(R"({"refresh_token": 3, "access_token": 3})"));

    // The earlier release's list names the bare item, generation 0, so this write goes to #1 and
    // leaves the bare item in place.
    keys.set("refresh_token", "new");

    EXPECT_EQ(file.get(kEarlierReleaseHeldKeysKey), std::nullopt);
    // The list is gone and the stale generations are dropped: only the key written now is
    // recorded.
    EXPECT_EQ(file.get(kHeldSecretsKey), nlohmann::json::parse(R"({"refresh_token": 1})"));
    EXPECT_EQ(keys.get("refresh_token"), nlohmann::json("new"));
    // access_token is named by neither the list nor the new record, so it reads as absent.
    EXPECT_EQ(keys.get("access_token"), std::nullopt);
    // Deletes the bare item and #3, which the file no longer names.
    keys.remove_unnamed();
    EXPECT_EQ(credentials.inner.secrets(),
              (std::map<std::string, std::string, std::less<>>{{"tokens.json/refresh_token#1", "new"}}));
}

TEST_F(SecretKeysTest, AfterASaveOnlyTheNamedSecretsOfTheFileRemainAndForgettingLeavesNoneOfThem)
{
    // Leftovers the file does not name: a bare item, generations around the recorded 2 and beyond
    // it, and a key the file has never had.
    const std::map<std::string, std::string, std::less<>> strays{
        {"tokens.json/access_token", "earlier-release"},
        {"tokens.json/access_token#2", "failed-save"},
        {"tokens.json/access_token#7", "cut-short"},
        {"tokens.json/refresh_token#1", "failed-save"},
        {"tokens.json/unknown", "stray"},
    };
    // Another file's item under a different prefix, which nothing here may touch.
    const std::pair<std::string, std::string> other_file{"google_drive_tokens.json/access_token", "other-file"};

    for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "a store that lists its names" : "a store that cannot list them");
        file.clear();
        auto secrets = strays;
        secrets.insert(other_file);
        credentials.inner.replace_secrets(secrets);
        credentials.inner.refusing_lists = !listing;
        // Each pass starts from the same store contents, with listing allowed or refused, and a
        // file recording access_token at generation 2.
        file.set(kHeldSecretsKey, nlohmann::json::parse(R"({"access_token": 2})"));

        // access_token moves from 2 to #3; refresh_token, recorded nowhere, starts at #1 and
        // overwrites the stray left there.
        keys.set("access_token", "new-access");
        keys.set("refresh_token", "new-refresh");
        keys.remove_unnamed();
        const auto after_save = credentials.inner.secrets();
        EXPECT_EQ(after_save.at("tokens.json/access_token#3"), "new-access");
        EXPECT_EQ(after_save.at("tokens.json/refresh_token#1"), "new-refresh");
        EXPECT_EQ(after_save.at(other_file.first), other_file.second);
        if (listing) {
            // With listing, every other item under "tokens.json/" is gone: only the two new items
            // and the other file's remain.
            EXPECT_EQ(after_save.size(), 3u) << ::testing::PrintToString(after_save);
        } else {
            // Only the names the write moved away from are known.
            EXPECT_FALSE(after_save.contains("tokens.json/access_token#2"));
        }

        // forget must remove the named items in both passes, and with listing every other item of
        // this file as well.
        keys.forget({"access_token", "refresh_token"});
        const auto after_forget = credentials.inner.secrets();
        EXPECT_FALSE(after_forget.contains("tokens.json/access_token#3"));
        EXPECT_FALSE(after_forget.contains("tokens.json/refresh_token#1"));
        EXPECT_EQ(after_forget.at(other_file.first), other_file.second);
        if (listing) {
            EXPECT_EQ(after_forget.size(), 1u) << ::testing::PrintToString(after_forget);
        }
    }
    // log is never cleared, so this covers both passes. The listing pass logs nothing; the
    // refusing pass logs a warning from remove_unnamed and an error from forget.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[WARN][quillbird_desktop_lib::secrets::test] could not list the test secrets in the credential "
                  "store (the search was refused)",
                  "[ERROR][quillbird_desktop_lib::secrets::test] could not list the test secrets in the credential "
                  "store (the search was refused): any but the names their generations reach may remain there"}));
}

// The largest generation a std::uint64_t can hold.
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

// A hand-edited generation, at the edges of its range or not a generation at all.
TEST_F(SecretKeysTest, NoRecordedGenerationMakesAWriteOrAForgetWithoutListingLoopWrapOrPassOverANamedSecret)
{
    struct Row
    {
        std::string_view name;
        std::string_view recorded;           // as the file has it
        std::optional<std::uint64_t> named;  // the generation the file names
        std::uint64_t next;                  // where the next write goes
    };

    const auto name_of = [](std::uint64_t generation) {
        // Generation 0 maps to the bare name, any other to the "#" form.
        return generation == 0 ? std::string("tokens.json/access_token")
                               : fmt::format("tokens.json/access_token#{}", generation);
    };
    // The secrets a store that cannot list still has to reach: the named one and those beside it.
    const auto secrets_around = [&](std::optional<std::uint64_t> named) {
        // The bare item is always present. An unreadable record adds #1; otherwise the named item
        // and its neighbours are added, leaving out a neighbour past either end of the range.
        std::map<std::string, std::string, std::less<>> secrets{{name_of(0), "plain"}};
        if (!named) {
            secrets.emplace(name_of(1), "left by a save cut short");
        } else {
            secrets.insert_or_assign(name_of(*named), "named");
            if (*named > 0) {
                secrets.insert_or_assign(name_of(*named - 1), "left by a failed save");
            }
            if (*named < kLast) {
                secrets.insert_or_assign(name_of(*named + 1), "left by a save cut short");
            }
        }
        return secrets;
    };

    for (const auto& row : {
             // Worked case: a recorded 18446744073709551615 is kLast, so the store has the bare
             // item, kLast and kLast - 1, and the next write wraps to #1, skipping 0, the bare
             // name. A negative or text record names nothing, so the next write also goes to #1.
             Row{"0", "0", 0, 1},
             Row{"1", "1", 1, 2},
             Row{"the last but one", "18446744073709551614", kLast - 1, kLast},
             Row{"the last", "18446744073709551615", kLast, 1},
             Row{"a negative one", "-1", std::nullopt, 1},
             Row{"text", R"("3")", std::nullopt, 1},
         }) {
        SCOPED_TRACE(row.name);
        const auto recorded = nlohmann::json{{"access_token", nlohmann::json::parse(row.recorded)}};
        const auto secrets = secrets_around(row.named);

        file.clear();
        file.set(kHeldSecretsKey, recorded);
        credentials.inner.replace_secrets(secrets);
        credentials.inner.refusing_lists = true;
        // forget with listing refused has to reach every one of those items from the record alone
        // and leave the store empty.
        keys.forget({"access_token", "refresh_token"});
        EXPECT_TRUE(credentials.inner.secrets().empty()) << ::testing::PrintToString(credentials.inner.secrets());

        file.clear();
        file.set(kHeldSecretsKey, recorded);
        credentials.inner.replace_secrets(secrets);
        credentials.inner.refusing_lists = false;
        // The same start with listing allowed, this time for a write.
        keys.set("access_token", "new");
        EXPECT_EQ(keys.get("access_token"), nlohmann::json("new"));
        const auto after_write = credentials.inner.secrets();
        // The new secret lands at the row's next generation.
        EXPECT_EQ(after_write.at(name_of(row.next)), "new");
        // It went to the store, not into the file.
        EXPECT_EQ(file.get("access_token"), std::nullopt);
        if (row.named) {
            // The item the file named before the write is still there.
            EXPECT_EQ(after_write.at(name_of(*row.named)), "named");
        }
        keys.remove_unnamed();
        keys.forget({"access_token", "refresh_token"});
        // Once unnamed items are removed and both keys forgotten, nothing is left.
        EXPECT_TRUE(credentials.inner.secrets().empty()) << ::testing::PrintToString(credentials.inner.secrets());
    }
}

std::vector<std::string> error_lines(const testing::LogCapture& log)
{
    // Keeps only error-level lines, so warnings logged along the way do not affect the comparison.
    std::vector<std::string> errors;
    for (const auto& line : log.lines()) {
        if (line.starts_with("[ERROR]")) {
            errors.push_back(line);
        }
    }
    return errors;
}

TEST_F(SecretKeysTest, ForgettingLogsAtErrorWhatItCouldNotRemoveOrCouldNotFind)
{
    struct Row
    {
        std::string_view name;
        // Applied to the store after the secrets are written.
        std::function<void(testing::FakeCredentialStore&)> store;
        // When set, no store answers from the start, so the writes fall back to the file.
        bool tokens_in_the_file;
        std::vector<std::string> errors;
    };

    const std::string prefix = "[ERROR][quillbird_desktop_lib::secrets::test] ";
    for (const auto& row : {
             Row{"every secret removed", [](auto&) {}, false, {}},
             Row{"an item in a locked collection",
                 [](auto& store) { store.locked = {"tokens.json/refresh_token#1"}; },
                 false,
                 {prefix
                  + "could not remove 1 of the test secrets from the credential store (still there after "
                    "removing them): tokens.json/refresh_token#1"}},
             Row{"a store that cannot list",
                 [](auto& store) { store.refusing_lists = true; },
                 false,
                 {prefix
                  + "could not list the test secrets in the credential store (the search was refused): any "
                    "but the names their generations reach may remain there"}},
             Row{"no credential store answering",
                 [](auto& store) { store.answering = false; },
                 false,
                 {prefix
                  + "could not remove 2 of the test secrets from the credential store (no credential store "
                    "answers): tokens.json/access_token#1, tokens.json/refresh_token#1"}},
             Row{"no credential store, and none held there", [](auto&) {}, true, {}},
         }) {
        SCOPED_TRACE(row.name);
        // Each row gets its own folder, file and store, separate from the fixture's; only the
        // notice is shared.
        testing::TempDir row_dir;
        store::JsonStore row_file{row_dir.path() / "tokens.json", nlohmann::json::object()};
        testing::FakeCredentialStore store;
        store.answering = !row.tokens_in_the_file;
        SecretKeys row_keys{row_file, "tokens.json", store, notice};
        row_keys.set("access_token", "access-secret");
        row_keys.set("refresh_token", "refresh-secret");
        // Applied after the writes, so only forget meets the failure.
        row.store(store);
        // Drops whatever the writes logged, such as the fallback warning.
        log.clear();

        // Worked case: in the not-answering row both items, #1 of each key, stay behind, so the
        // error counts 2 and names both of them.
        row_keys.forget({"access_token", "refresh_token"});

        EXPECT_EQ(error_lines(log), row.errors);
        for (const auto& line : log.lines()) {
            // No log line may contain a secret value; all of them end in "-secret".
            EXPECT_EQ(line.find("-secret"), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace quillbird::secrets
