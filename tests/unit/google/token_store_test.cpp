/*
 * Tests the Google token store, which keeps the access and refresh tokens in the credential store
 * under names carrying a generation number, and keeps the e-mail, user id, expiry and held
 * generations in a JSON file. When no credential store answers, it keeps the tokens in that file
 * instead. Each test drives the public functions through a FakeApp handle, with a settable fake
 * clock, temp folder and credentials that can be told to refuse, then inspects the file on disk,
 * the secrets and the captured log. Later tests block the data folder, kill writes at every point
 * and load files laid out by an earlier release, and check that the next run always finds one
 * whole account.
 */
#include "integrations/google/token_store.hpp"

#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace quillbird::integrations::google {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeApp;
using testing::LogCapture;

// Also the prefix of every secret name, as in google_drive_tokens.json/access_token#1.
constexpr std::string_view kFile = "google_drive_tokens.json";
constexpr std::string_view kCannotAccess = "Could not access secure storage. Please restart the app.";
constexpr std::string_view kCannotSave = "Could not save connection. Please try again.";
constexpr std::string_view kCannotClear = "Could not clear connection data. Please try again.";
constexpr std::string_view kRestart = "Something went wrong. Please restart the app.";
constexpr std::string_view kExpired = "Your connection has expired. Please reconnect in Settings.";
// Prefix of the store's warning lines, which warn_count counts.
constexpr std::string_view kWarnPrefix = "[WARN][quillbird_desktop_lib::integrations::google::token_store]";
// Used to check that the expiry sum saturates instead of wrapping.
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kNow = 1'738'281'600;  // 2025-01-31 00:00:00 UTC

using Secrets = std::map<std::string, std::string, std::less<>>;

// Converts whole seconds since the epoch into a time the fake clock accepts.
std::chrono::system_clock::time_point at(std::uint64_t seconds)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

// For errors built from a message alone: kind and message must match, and no diagnostic may be
// attached.
template <typename T>
void expect_message_error(const Result<T>& result, ErrorKind kind, std::string_view message)
{
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), kind);
    EXPECT_EQ(result.error().message(), message);
    EXPECT_EQ(result.error().diagnostic(), std::nullopt);
}

// An integration error that keeps the store's error as its diagnostic.
template <typename T>
void expect_store_error(const Result<T>& result, std::string_view message)
{
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::Integration);
    EXPECT_EQ(result.error().message(), message);
    ASSERT_TRUE(result.error().diagnostic().has_value());
    // The diagnostic must name the store file, so a logged failure points at the file it concerns.
    EXPECT_NE(result.error().diagnostic()->find(kFile), std::string::npos) << *result.error().diagnostic();
}

class GoogleTokenStoreTest : public ::testing::Test
{
protected:
    // Every fixture test starts at kNow, so a stored expiry is kNow plus the lifetime minus 30.
    GoogleTokenStoreTest() { app.clock.set(at(kNow)); }

    fs::path file() const { return app.temp.path() / kFile; }

    nlohmann::json stored() const { return nlohmann::json::parse(testing::read_file(file())); }

    void write(std::string_view content) const { app.temp.write(kFile, content); }

    // A failed read is flagged and then mapped to nullopt, so tests can compare plain optionals.
    std::optional<std::string> read(std::string_view key)
    {
        const auto value = read_store_string(handle, kFile, key);
        EXPECT_TRUE(value.has_value());
        return value.value_or(std::nullopt);
    }

    Result<bool> store_tokens(const std::string& access,
                              std::uint64_t lifetime,
                              const std::optional<std::string>& refresh)
    {
        return store_google_tokens(handle, kFile, access, lifetime, refresh);
    }

    // Checks every captured line against every given secret, so a token cannot appear in the log
    // in any form.
    void expect_no_secret_logged(const std::vector<std::string>& secrets) const
    {
        for (const auto& line : log.lines()) {
            for (const auto& secret : secrets) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
    }

    std::size_t warn_count() const
    {
        std::size_t count = 0;
        for (const auto& line : log.lines()) {
            count += line.starts_with(kWarnPrefix) ? 1 : 0;
        }
        return count;
    }

    LogCapture log;
    FakeApp app;
    app::AppHandle handle = app.handle();
};

TEST_F(GoogleTokenStoreTest, TokensGoToTheCredentialStoreAndTheAccountToTheFile)
{
    // An example run of the normal path: tokens, e-mail and user id all saved with a credential
    // store answering.
    ASSERT_TRUE(store_tokens("g-access", 3600, "g-refresh").has_value());
    ASSERT_TRUE(store_google_email(handle, kFile, "ada@example.com").has_value());
    ASSERT_TRUE(store_google_user_id(handle, kFile, "1234567890").has_value());

    // 1738285170 is kNow + 3600 - 30. The tokens are absent from the file, which records instead
    // the generation under which each one is held.
    EXPECT_EQ(stored(), nlohmann::json::parse(R"({"access_token_expires_at": 1738285170, "email": "ada@example.com",
        "google_user_id": "1234567890", "held_secret_generations": {"access_token": 1, "refresh_token": 1}})"));
    // A secret's name is the file, the key and the generation, so the generation recorded in the
    // file selects which credential is read.
    EXPECT_EQ(app.credentials.secrets(),
              (Secrets{{"google_drive_tokens.json/access_token#1", "g-access"},
                       {"google_drive_tokens.json/refresh_token#1", "g-refresh"}}));
    EXPECT_EQ(read("access_token"), "g-access");
    EXPECT_EQ(read("refresh_token"), "g-refresh");
    EXPECT_EQ(read("email"), "ada@example.com");
    EXPECT_EQ(read("google_user_id"), "1234567890");
    EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(true));
    EXPECT_EQ(has_unexpired_service_token(handle, kFile), Result<bool>(true));
    // A healthy save writes nothing to the log.
    EXPECT_TRUE(log.lines().empty());
}

TEST(GoogleTokenExpiry, IsStoredThirtySecondsEarlySaturatingAtBothEnds)
{
    struct Row
    {
        std::string name;
        std::uint64_t now;
        std::uint64_t lifetime;
        std::uint64_t stored;
        bool unexpired_at_once;
    };

    // The stored expiry is now + lifetime - 30, floored at 0. Ten seconds at kNow gives kNow - 20,
    // already expired. Twenty seconds at time 3 would be -7 and stops at 0. kNow + kLargest
    // saturates at kLargest before the 30 comes off, giving kLargest - 30.
    const std::vector<Row> rows = {
        {"an hour", kNow, 3600, kNow + 3570, true},
        {"ten seconds", kNow, 10, kNow - 20, false},
        {"exactly the margin", kNow, 30, kNow, false},
        {"below the margin near the epoch stops at 0", 3, 20, 0, false},
        {"the largest lifetime", kNow, kLargest, kLargest - 30, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        app.clock.set(at(row.now));
        const auto handle = app.handle();

        ASSERT_TRUE(store_google_tokens(handle, kFile, "a", row.lifetime, std::nullopt).has_value());

        const auto stored = nlohmann::json::parse(testing::read_file(app.temp.path() / kFile));
        // The expiry must be written as an unsigned JSON integer.
        EXPECT_TRUE(stored.at("access_token_expires_at").is_number_unsigned());
        EXPECT_EQ(stored.at("access_token_expires_at").get<std::uint64_t>(), row.stored);
        // A token is unexpired only while now is before the stored second, so an expiry equal to
        // now already counts as expired.
        EXPECT_EQ(has_unexpired_service_token(handle, kFile), Result<bool>(row.unexpired_at_once));
    }
}

TEST_F(GoogleTokenStoreTest, TheTokenCountsAsExpiredFromTheVerySecondOfItsExpiry)
{
    ASSERT_TRUE(store_tokens("g-access", 3600, std::nullopt).has_value());

    // 999 ms before the stored second still counts; the part-second is not rounded up.
    app.clock.set(at(kNow + 3569) + 999ms);
    EXPECT_EQ(has_unexpired_service_token(handle, kFile), Result<bool>(true));
    app.clock.set(at(kNow + 3570));
    EXPECT_EQ(has_unexpired_service_token(handle, kFile), Result<bool>(false));
}

TEST(GoogleRefreshToken, ARenewalWithoutOneKeepsTheStoredOneWhereverItIsHeld)
{
    // The first save runs with or without a credential store answering, so the refresh token ends
    // up in the credential store or in the file. The second save always has a store.
    for (const bool stored_without_credential_store : {false, true}) {
        SCOPED_TRACE(stored_without_credential_store ? "held in the file" : "held in the credential store");
        FakeApp app;
        const auto handle = app.handle();
        app.credentials.answering = !stored_without_credential_store;
        ASSERT_TRUE(store_google_tokens(handle, kFile, "old-access", 3600, "g-refresh").has_value());
        app.credentials.answering = true;

        // A nullopt refresh token leaves the held one in place, wherever it is.
        ASSERT_TRUE(store_google_tokens(handle, kFile, "new-access", 3600, std::nullopt).has_value());

        EXPECT_EQ(read_store_string(handle, kFile, "refresh_token"), Result<std::optional<std::string>>("g-refresh"));
        EXPECT_EQ(read_store_string(handle, kFile, "access_token"), Result<std::optional<std::string>>("new-access"));
        EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(true));
    }
}

TEST(GoogleStoredValues, AreReadAndJudgedByTheirJsonType)
{
    struct Row
    {
        std::string name;
        std::string file;
        bool has_refresh_token;
        std::optional<bool> unexpired;  // nothing: the expired-connection error
        std::optional<std::string> email;
    };

    // A value of the wrong JSON type, or an unparsable file, reads as absent instead of failing.
    // For the expiry: a missing one reads false, a future one reads true even beside a null access
    // token, and a malformed one is the expired-connection error only when an access token is
    // present.
    const std::vector<Row> rows = {
        {"an empty file", "{}", false, false, std::nullopt},
        {"not JSON", "{\"refresh_token\": \"r\"", false, false, std::nullopt},
        {"an empty refresh token", R"({"refresh_token": ""})", false, false, std::nullopt},
        {"a numeric refresh token", R"({"refresh_token": 5})", false, false, std::nullopt},
        {"an e-mail stored as a number", R"({"email": 42})", false, false, std::nullopt},
        {"an e-mail", R"({"email": "ada@example.com"})", false, false, "ada@example.com"},
        {"an access token without expiry", R"({"access_token": "a", "refresh_token": "r"})", true, false, std::nullopt},
        {"a null access token",
         R"({"access_token": null, "access_token_expires_at": 1900000000})",
         false,
         true,
         std::nullopt},
        {"no access token and a bad expiry", R"({"access_token_expires_at": "soon"})", false, false, std::nullopt},
        {"an expiry with a fraction",
         R"({"access_token": "a", "access_token_expires_at": 1900000000.0})",
         false,
         std::nullopt,
         std::nullopt},
        {"a negative expiry",
         R"({"access_token": "a", "access_token_expires_at": -5})",
         false,
         std::nullopt,
         std::nullopt},
        {"an expiry as a string",
         R"({"access_token": "a", "access_token_expires_at": "1900000000"})",
         false,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        app.clock.set(at(kNow));
        LogCapture log;
        app.temp.write(kFile, row.file);
        const auto handle = app.handle();

        EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(row.has_refresh_token));
        EXPECT_EQ(read_store_string(handle, kFile, "email"), Result<std::optional<std::string>>(row.email));
        const auto unexpired = has_unexpired_service_token(handle, kFile);
        if (row.unexpired) {
            EXPECT_EQ(unexpired, Result<bool>(*row.unexpired));
        } else {
            expect_message_error(unexpired, ErrorKind::Integration, kExpired);
        }
        // Reading never rewrites or repairs the file, whatever it holds, and logs nothing.
        EXPECT_EQ(testing::read_file(app.temp.path() / kFile), row.file);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(GoogleTokenStoreTest, AnEmptyRefreshTokenInTheCredentialStoreIsNoConnection)
{
    // The empty token is stored and read back as empty, but has_refresh_token treats it as absent.
    ASSERT_TRUE(store_tokens("g-access", 3600, "").has_value());

    EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(false));
    EXPECT_EQ(read("refresh_token"), "");
}

TEST_F(GoogleTokenStoreTest, WritersLeaveOtherKeysAloneAndClearingRemovesEverything)
{
    // A secret belonging to another file's store, which clearing this store must leave alone.
    ASSERT_TRUE(app.credentials.set("tokens.json/refresh_token", "sign-in-secret").has_value());
    // Keys the token store does not own; every writer must keep them.
    write(R"({"picker_folder": "abc", "version": 2})");

    ASSERT_TRUE(store_tokens("g-access", 3600, "g-refresh").has_value());
    ASSERT_TRUE(store_google_email(handle, kFile, "ada@example.com").has_value());
    ASSERT_TRUE(store_google_user_id(handle, kFile, "1234567890").has_value());
    EXPECT_EQ(stored().at("picker_folder"), "abc");
    EXPECT_EQ(stored().at("version"), 2);

    ASSERT_TRUE(clear_service_store(handle, kFile).has_value());

    // Clearing leaves an empty JSON object, so the foreign keys go too, and it removes only this
    // file's secrets.
    EXPECT_EQ(testing::read_file(file()), "{}");
    EXPECT_EQ(app.credentials.secrets(), (Secrets{{"tokens.json/refresh_token", "sign-in-secret"}}));
    EXPECT_EQ(read("access_token"), std::nullopt);
    EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(false));
    EXPECT_EQ(has_unexpired_service_token(handle, kFile), Result<bool>(false));
}

TEST_F(GoogleTokenStoreTest, WithoutACredentialStoreTheTokensStayInTheFileWithOneWarningAndNoSecretLogged)
{
    // With no credential store answering, both tokens go into the file.
    app.credentials.answering = false;

    ASSERT_TRUE(store_tokens("g-access", 3600, "g-refresh").has_value());
    ASSERT_TRUE(store_tokens("g-access-2", 3600, std::nullopt).has_value());

    EXPECT_EQ(stored(), nlohmann::json::parse(R"({"access_token": "g-access-2", "refresh_token": "g-refresh",
        "access_token_expires_at": 1738285170})"));
    // A file holding tokens must grant no group or other permissions.
    EXPECT_EQ(fs::status(file()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(true));
    // Two saves without a store produce at most one warning.
    EXPECT_LE(warn_count(), 1u);
    expect_no_secret_logged({"g-access", "g-refresh"});

    // Once a credential store answers, the file still reads the same and the next write moves the token.
    app.credentials.answering = true;
    // The refresh token held in the file still reads once a store answers.
    EXPECT_EQ(read("refresh_token"), "g-refresh");
    // This save puts the new access token in the credential store; the refresh token is not
    // passed, so it stays in the file.
    ASSERT_TRUE(store_tokens("g-access-3", 3600, std::nullopt).has_value());
    EXPECT_FALSE(stored().contains("access_token"));
    EXPECT_EQ(stored().at("refresh_token"), "g-refresh");
    EXPECT_EQ(read("access_token"), "g-access-3");
}

TEST(GoogleTokenStoreClock, BeforeTheEpochIsAStateErrorAndWritesNothing)
{
    FakeApp app;
    // A clock before the epoch makes the save and the expiry check fail as State errors with the
    // restart message. The file and credentials stay untouched, and plain reads still work.
    app.clock.set(at(0) - 1s);
    const auto handle = app.handle();
    const std::string content = R"({"access_token": "a", "access_token_expires_at": 10, "refresh_token": "r"})";
    app.temp.write(kFile, content);

    expect_message_error(store_google_tokens(handle, kFile, "new", 3600, "new-refresh"), ErrorKind::State, kRestart);
    expect_message_error(has_unexpired_service_token(handle, kFile), ErrorKind::State, kRestart);

    EXPECT_EQ(testing::read_file(app.temp.path() / kFile), content);
    EXPECT_EQ(read_store_string(handle, kFile, "refresh_token"), Result<std::optional<std::string>>("r"));
    EXPECT_TRUE(app.credentials.secrets().empty());
}

TEST(GoogleTokenStoreFile, ThatCannotBeOpenedFailsEveryFunctionWithTheStoreErrorLogged)
{
    FakeApp app;
    LogCapture log;
    // A folder where the file should be makes every open fail.
    fs::create_directories(app.temp.path() / kFile);
    const auto handle = app.handle();

    expect_store_error(read_store_string(handle, kFile, "email"), kCannotAccess);
    expect_store_error(store_google_tokens(handle, kFile, "a", 3600, "r"), kCannotAccess);
    expect_store_error(store_google_email(handle, kFile, "ada@example.com"), kCannotAccess);
    expect_store_error(store_google_user_id(handle, kFile, "1"), kCannotAccess);
    expect_store_error(has_refresh_token(handle, kFile), kCannotAccess);
    expect_store_error(has_unexpired_service_token(handle, kFile), kCannotAccess);
    expect_store_error(clear_service_store(handle, kFile), kCannotAccess);

    const auto lines = log.lines();
    // Seven calls, seven error lines; the first is checked to begin with the access message and
    // its source.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines.front().starts_with(
        "[ERROR][quillbird_desktop_lib::error] Could not access secure storage. Please restart the app. | source: "))
        << lines.front();
    // No function stored a secret before failing to open the file.
    EXPECT_TRUE(app.credentials.secrets().empty());
}

TEST(GoogleTokenStoreFile, ThatCannotBeSavedReportsItAndKeepsTheValuesForThisRun)
{
    testing::TempDir root;
    // A plain file named "blocked" stands where the data folder's parent must be, so no save can
    // write.
    root.write("blocked", "a file where the data folder should be");
    FakeApp app({.data_dir = root.path() / "blocked" / "data"});
    app.clock.set(at(kNow));
    const auto handle = app.handle();

    expect_store_error(store_google_tokens(handle, kFile, "a", 3600, "r"), kCannotSave);
    expect_store_error(store_google_email(handle, kFile, "ada@example.com"), kCannotSave);
    expect_store_error(store_google_user_id(handle, kFile, "1"), kCannotSave);
    // Failed saves still keep their values in memory, so reads in this run answer them.
    EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(true));
    EXPECT_EQ(read_store_string(handle, kFile, "email"), Result<std::optional<std::string>>("ada@example.com"));

    // A failed clear still clears the in-memory values.
    expect_store_error(clear_service_store(handle, kFile), kCannotClear);
    EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(false));
}

TEST(GoogleConnectionThatCannotBeSaved, LeavesThePreviousConnectionWholeWhereverItsTokensAreHeld)
{
    const GoogleConnection old_account{.access_token = "old-access",
                                       .lifetime_seconds = 3600,
                                       .refresh_token = "old-refresh",
                                       .email = "old@example.com",
                                       .user_id = "111"};
    const GoogleConnection new_account{.access_token = "new-access",
                                       .lifetime_seconds = 7200,
                                       .refresh_token = "new-refresh",
                                       .email = "new@example.com",
                                       .user_id = "222"};

    struct Case
    {
        std::string_view name;
        bool credential_store;
        bool previous_connection;
        bool store_refuses_reads_and_writes = false;  // while the failed save runs; removal still works
    };

    // Every combination of store or no store with a previous connection or none, plus a store that
    // refuses reads and writes during the failed save.
    for (const auto& the_case : {Case{"credential store, previous connection", true, true},
                                 Case{"credential store, none before", true, false},
                                 Case{"no credential store, previous connection", false, true},
                                 Case{"no credential store, none before", false, false},
                                 Case{"a credential store refusing reads and writes", true, true, true}}) {
        SCOPED_TRACE(the_case.name);
        testing::TempDir root;
        fs::create_directories(root.path() / "data");
        FakeApp app({.data_dir = root.path() / "data"});
        app.clock.set(at(kNow));
        app.credentials.answering = the_case.credential_store;
        const auto handle = app.handle();
        if (the_case.previous_connection) {
            ASSERT_TRUE(store_google_connection(handle, kFile, old_account).has_value());
        } else {
            ASSERT_TRUE(has_refresh_token(handle, kFile).has_value());  // the store is open, its file absent
        }
        // Snapshot used to prove the failed save neither added nor removed a secret.
        const auto secrets_before = app.credentials.secrets();
        // The data folder moves aside and a file takes its place: the next save cannot write.
        const testing::BlockedFolder blocked(root.path() / "data");

        app.credentials.refusing_gets = the_case.store_refuses_reads_and_writes;
        app.credentials.refusing_sets = the_case.store_refuses_reads_and_writes;
        // The new account's save must fail as a whole.
        expect_store_error(store_google_connection(handle, kFile, new_account), kCannotSave);
        app.credentials.refusing_gets = false;
        app.credentials.refusing_sets = false;

        EXPECT_EQ(app.credentials.secrets(), secrets_before);
        const auto read = [&](std::string_view key) {
            return read_store_string(handle, kFile, key).value();
        };
        if (the_case.previous_connection) {
            EXPECT_EQ(read(kGoogleAccessTokenKey), "old-access");
            EXPECT_EQ(read(kGoogleRefreshTokenKey), "old-refresh");
            EXPECT_EQ(read(kGoogleEmailKey), "old@example.com");
            EXPECT_EQ(read(kGoogleUserIdKey), "111");
            EXPECT_EQ(has_unexpired_service_token(handle, kFile), Result<bool>(true));
            // The moved-aside folder still holds the old file, with its expiry at kNow + 3600 -
            // 30.
            const auto kept = nlohmann::json::parse(testing::read_file(blocked.kept() / kFile));
            EXPECT_EQ(kept.at("email"), "old@example.com");
            EXPECT_EQ(kept.at("access_token_expires_at"), kNow + 3600 - 30);
        } else {
            for (const auto key : {kGoogleAccessTokenKey, kGoogleRefreshTokenKey, kGoogleEmailKey, kGoogleUserIdKey}) {
                EXPECT_EQ(read(key), std::nullopt) << key;
            }
            EXPECT_EQ(has_unexpired_service_token(handle, kFile), Result<bool>(false));
            // With no previous connection, the failed save left no file in the moved-aside folder.
            EXPECT_FALSE(fs::exists(blocked.kept() / kFile));
        }
    }
}

// What a run finds of the connection; a key it cannot read shows as "-".
std::vector<std::string> connection_found(const app::AppHandle& handle, const fs::path& file)
{
    std::vector<std::string> found;
    for (const auto key : {kGoogleAccessTokenKey, kGoogleRefreshTokenKey, kGoogleEmailKey, kGoogleUserIdKey}) {
        const auto value = read_store_string(handle, kFile, key);
        // An absent value also shows as "-", not only a failed read.
        found.push_back(fmt::format("{}={}", key, value && *value ? **value : "-"));
    }
    // The expiry is read straight from the file; a missing key dumps as null.
    const auto stored = nlohmann::json::parse(testing::read_file(file));
    found.push_back(
        fmt::format("expires_at={}", stored.value(kGoogleAccessTokenExpiresAtKey, nlohmann::json()).dump()));
    return found;
}

TEST(GoogleConnectionSwitch, KilledAtAnyPointLeavesTheNextRunOneWholeAccountAndNoStraysAfterTheNextSwitch)
{
    // The connection as the release before this one stored it.
    const std::string old_file = fmt::format(R"({{"access_token_expires_at": {}, "email": "old@example.com",
        "google_user_id": "111", "secrets_in_credential_store": ["access_token", "refresh_token"]}})",
                                             kNow + 3570);
    const Secrets old_secrets{{"google_drive_tokens.json/access_token", "old-access"},
                              {"google_drive_tokens.json/refresh_token", "old-refresh"}};
    const std::vector<std::string> old_account{"access_token=old-access",
                                               "refresh_token=old-refresh",
                                               "email=old@example.com",
                                               "google_user_id=111",
                                               fmt::format("expires_at={}", kNow + 3570)};
    const GoogleConnection new_connection{.access_token = "new-access",
                                          .lifetime_seconds = 7200,
                                          .refresh_token = "new-refresh",
                                          .email = "new@example.com",
                                          .user_id = "222"};
    const std::vector<std::string> new_account{"access_token=new-access",
                                               "refresh_token=new-refresh",
                                               "email=new@example.com",
                                               "google_user_id=222",
                                               fmt::format("expires_at={}", kNow + 7170)};

    // The three lambdas set up the earlier state, run the switch, and check the run that follows;
    // finished is true for the pass where the switch completed.
    testing::run_killed_at_every_point(
        [&](FakeApp& app) {
            app.clock.set(at(kNow));
            app.temp.write(kFile, old_file);
            app.credentials.replace_secrets(old_secrets);
        },
        [&](const app::AppHandle& handle) {
            ASSERT_TRUE(store_google_connection(handle, kFile, new_connection).has_value());
        },
        [&](FakeApp& next, bool finished) {
            next.clock.set(at(kNow));
            const auto handle = next.handle();
            const auto file = next.stores.data_dir() / kFile;
            const auto found = connection_found(handle, file);
            // A completed switch leaves the new account and exactly its two secrets.
            if (finished) {
                EXPECT_EQ(found, new_account);
                EXPECT_EQ(next.credentials.secrets().size(), 2u);
            } else {
                // A killed switch may leave either account whole, but never a mix of the two.
                EXPECT_TRUE(found == old_account || found == new_account) << ::testing::PrintToString(found);
            }

            // Switching again on the next run must remove whatever the killed run left, leaving
            // two secrets.
            ASSERT_TRUE(store_google_connection(handle, kFile, new_connection).has_value());
            EXPECT_EQ(connection_found(handle, file), new_account);
            EXPECT_EQ(next.credentials.secrets().size(), 2u) << "what the killed run left behind is removed";
        });
}

TEST(GoogleTokenStoreFile, RenewalsWhoseSavesFailedInARowLeaveNoSecretBehindTheNextGoodOneOrADisconnect)
{
    for (const bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect ? "then a disconnect" : "then a good renewal");
        testing::TempDir root;
        fs::create_directories(root.path() / "data");
        FakeApp app({.data_dir = root.path() / "data"});
        app.clock.set(at(kNow));
        const auto handle = app.handle();
        ASSERT_TRUE(store_google_tokens(handle, kFile, "access-1", 3600, "refresh-1").has_value());
        {
            // The credential store takes the secrets, the file cannot be saved.
            const testing::BlockedFolder blocked(root.path() / "data");
            // The last argument is the refresh token the renewal expects to find held. Each failed
            // save expects the one before it, which the in-memory state still matches after that
            // save failed.
            expect_store_error(store_google_tokens(handle, kFile, "access-2", 3600, "refresh-2", "refresh-1"),
                               kCannotSave);
            expect_store_error(store_google_tokens(handle, kFile, "access-3", 3600, "refresh-3", "refresh-2"),
                               kCannotSave);
        }

        if (disconnect) {
            ASSERT_TRUE(clear_service_store(handle, kFile).has_value());
            // A disconnect removes every secret, including those the failed saves wrote.
            EXPECT_TRUE(app.credentials.secrets().empty()) << ::testing::PrintToString(app.credentials.secrets());
        } else {
            ASSERT_EQ(store_google_tokens(handle, kFile, "access-4", 3600, "refresh-4", "refresh-3"),
                      Result<bool>(true));
            std::vector<std::string> left;
            for (const auto& [name, secret] : app.credentials.secrets()) {
                left.push_back(secret);
            }
            // After a good renewal only its own two secrets remain; those from the failed saves
            // are gone.
            EXPECT_EQ(left, (std::vector<std::string>{"access-4", "refresh-4"}));
        }
    }
}

// A run that wrote the old account's tokens, failed to save the file, then died part-way through connecting
// another account: the next run finds the saved file.
TEST(GoogleConnectionAfterAFailedSave, KilledAfterItsFirstSecretNeverPutsTheNewTokenBesideTheOldAccount)
{
    const GoogleConnection a_account{.access_token = "a-access",
                                     .lifetime_seconds = 3600,
                                     .refresh_token = "a-refresh",
                                     .email = "a@example.com",
                                     .user_id = "111"};
    const GoogleConnection b_account{.access_token = "b-access",
                                     .lifetime_seconds = 3600,
                                     .refresh_token = "b-refresh",
                                     .email = "b@example.com",
                                     .user_id = "222"};
    // The connection_found lines for account A with the given tokens.
    const auto a_found = [](std::string_view access, std::string_view refresh) {
        return std::vector<std::string>{fmt::format("access_token={}", access),
                                        fmt::format("refresh_token={}", refresh),
                                        "email=a@example.com",
                                        "google_user_id=111",
                                        fmt::format("expires_at={}", kNow + 3570)};
    };

    struct Row
    {
        std::string_view name;
        std::function<void(FakeApp&)> failed_save;
        std::vector<std::string> next_run_finds;
    };

    for (const auto& row : {
             Row{"a renewal whose secrets the credential store refused",
                 [](FakeApp& app) {
                     // The store refuses the renewal's secrets while the folder is blocked, so the
                     // save fails and leaves no new secrets.
                     app.credentials.refusing_sets = true;
                     expect_store_error(
                         store_google_tokens(app.handle(), kFile, "a-access-2", 3600, "a-refresh-2", "a-refresh"),
                         kCannotSave);
                     app.credentials.refusing_sets = false;
                 },
                 a_found("a-access", "a-refresh")},
             // The tokens are gone; the account's other keys stay in the file that could not be cleared.
             Row{"a disconnect",
                 [](FakeApp& app) { expect_store_error(clear_service_store(app.handle(), kFile), kCannotClear); },
                 a_found("-", "-")},
         }) {
        SCOPED_TRACE(row.name);
        testing::TempDir root;
        fs::create_directories(root.path() / "data");
        FakeApp app({.data_dir = root.path() / "data"});
        app.clock.set(at(kNow));
        ASSERT_TRUE(store_google_connection(app.handle(), kFile, a_account).has_value());
        {
            const testing::BlockedFolder blocked(root.path() / "data");
            row.failed_save(app);
        }

        // The next credential change throws SimulatedCrash, killing B's connect after its first
        // secret.
        app.credentials.changes_before_crash = 1;
        EXPECT_THROW((void)store_google_connection(app.handle(), kFile, b_account), testing::SimulatedCrash);

        FakeApp next({.data_dir = root.path() / "data"});
        next.clock.set(at(kNow));
        // The next run sees the secrets the crashed run left behind.
        next.credentials.replace_secrets(app.credentials.secrets());
        // The next run follows the saved file, so it finds A as that file describes it, and never
        // B's token beside A's account.
        EXPECT_EQ(connection_found(next.handle(), next.stores.data_dir() / kFile), row.next_run_finds);
    }
}

TEST(GoogleDisconnect, ThatCannotRemoveASecretStillSucceedsAndLogsItAtError)
{
    LogCapture log;
    FakeApp app;
    app.clock.set(at(kNow));
    const auto handle = app.handle();
    ASSERT_TRUE(store_google_tokens(handle, kFile, "access", 3600, "refresh").has_value());
    // Locks the refresh token's secret so its removal fails.
    app.credentials.locked = {"google_drive_tokens.json/refresh_token#1"};

    // The disconnect still succeeds and the token reads as absent; the secret left behind is
    // reported at ERROR.
    ASSERT_TRUE(clear_service_store(handle, kFile).has_value());

    EXPECT_EQ(has_refresh_token(handle, kFile), Result<bool>(false));
    EXPECT_TRUE(log.contains("[ERROR][quillbird_desktop_lib::integrations::google::token_store] could not remove 1 "
                             "of the Google tokens from the credential store (still there after removing them): "
                             "google_drive_tokens.json/refresh_token#1"))
        << ::testing::PrintToString(log.lines());
}

TEST(GoogleRenewalOfAReplacedConnection, WritesNothingAndClearsNothing)
{
    FakeApp app;
    app.clock.set(at(kNow));
    const auto handle = app.handle();
    ASSERT_TRUE(store_google_connection(handle,
                                        kFile,
                                        {.access_token = "b-access",
                                         .lifetime_seconds = 3600,
                                         .refresh_token = "b-refresh",
                                         .email = "b@example.com",
                                         .user_id = "222"})
                    .has_value());
    const auto file_before = testing::read_file(app.temp.path() / kFile);
    const auto secrets_before = app.credentials.secrets();

    // A renewal expecting a-old-refresh finds b-refresh held, so it answers false and writes
    // nothing.
    EXPECT_EQ(store_google_tokens(handle, kFile, "a-access", 3600, "a-refresh", "a-old-refresh"), Result<bool>(false));
    // A guarded clear whose refresh token does not match clears nothing and reports no failure.
    EXPECT_EQ(clear_service_store_holding(handle, kFile, kGoogleRefreshTokenKey, "a-old-refresh"),
              Result<secrets::GuardedClear>(secrets::GuardedClear{}));

    EXPECT_EQ(testing::read_file(app.temp.path() / kFile), file_before);
    EXPECT_EQ(app.credentials.secrets(), secrets_before);
    // Given the held refresh token, the guarded clear removes both secrets.
    EXPECT_EQ(clear_service_store_holding(handle, kFile, kGoogleRefreshTokenKey, "b-refresh"),
              Result<secrets::GuardedClear>(secrets::GuardedClear{.cleared = true, .failure = std::nullopt}));
    EXPECT_TRUE(app.credentials.secrets().empty());
}

TEST(GoogleConnectionAcrossReleases, AnAccountAnEarlierReleaseConnectedOverThisOnesFileIsTheOneTheNextRunUses)
{
    // This release connects account x first; the earlier release then rewrites the file for
    // account y in its own layout.
    const GoogleConnection before_going_back{.access_token = "x-access",
                                             .lifetime_seconds = 3600,
                                             .refresh_token = "x-refresh",
                                             .email = "x@example.com",
                                             .user_id = "111"};
    const std::vector<std::string> earlier_account{"access_token=y-access",
                                                   "refresh_token=y-refresh",
                                                   "email=y@example.com",
                                                   "google_user_id=222",
                                                   fmt::format("expires_at={}", kNow + 600)};

    for (const bool earlier_had_a_store : {true, false}) {
        SCOPED_TRACE(earlier_had_a_store ? "the earlier release held the tokens in the credential store"
                                         : "the earlier release kept them in the file");
        FakeApp app;
        app.clock.set(at(kNow));
        ASSERT_TRUE(store_google_connection(app.handle(), kFile, before_going_back).has_value());

        // The earlier release finds no connection it knows, connects another account and saves the file with
        // every key it does not know kept as it was.
        auto file = nlohmann::json::parse(testing::read_file(app.temp.path() / kFile));
        file["email"] = "y@example.com";
        file["google_user_id"] = "222";
        file["access_token_expires_at"] = kNow + 600;
        auto secrets = app.credentials.secrets();
        if (earlier_had_a_store) {
            // The earlier layout: secrets named without a generation and listed in
            // secrets_in_credential_store.
            file["secrets_in_credential_store"] = {"access_token", "refresh_token"};
            secrets["google_drive_tokens.json/access_token"] = "y-access";
            secrets["google_drive_tokens.json/refresh_token"] = "y-refresh";
        } else {
            file["access_token"] = "y-access";
            file["refresh_token"] = "y-refresh";
        }
        app.temp.write(kFile, file.dump());

        // The next run of this release reads the same folder with the altered file and secrets.
        FakeApp next({.data_dir = app.temp.path()});
        next.clock.set(at(kNow));
        next.credentials.replace_secrets(secrets);
        const auto handle = next.handle();
        const auto path = next.stores.data_dir() / kFile;
        // Account y from the earlier release wins over x, even though x's generation-named secrets
        // are still present.
        EXPECT_EQ(connection_found(handle, path), earlier_account);

        // This release's next renewal moves the connection to its own names; only the secrets the file names
        // remain (a refresh token the earlier release kept in the file stays there).
        ASSERT_EQ(store_google_tokens(handle, kFile, "y-access-2", 3600, std::nullopt, "y-refresh"),
                  Result<bool>(true));
        EXPECT_EQ(read_store_string(handle, kFile, kGoogleAccessTokenKey),
                  Result<std::optional<std::string>>("y-access-2"));
        EXPECT_EQ(read_store_string(handle, kFile, kGoogleRefreshTokenKey),
                  Result<std::optional<std::string>>("y-refresh"));
        // Two secrets means the new access token plus y's refresh token; one means the new access
        // token alone. Neither count includes x's two secrets.
        EXPECT_EQ(next.credentials.secrets().size(), earlier_had_a_store ? 2u : 1u)
            << ::testing::PrintToString(next.credentials.secrets());
    }
}

}  // namespace
}  // namespace quillbird::integrations::google
