/*
 * Tests the token store's save, read, expiry check and clear operations on a fake app whose clock,
 * data folder and credential store the tests control. Secrets go to the credential store under
 * names that carry a generation number, while the JSON file keeps the expiry and the held
 * generations. When the credential store does not answer, the secrets fall back into the file. The
 * tests also cover how the expiry is computed and compared, how malformed files and clocks before
 * the epoch are reported, how failed writes and simulated crashes leave the store, and that no
 * secret reaches the log.
 */
#include "auth/token_store.hpp"

#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace quillbird::auth {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeApp;
using testing::LogCapture;

// The user text for a store file that cannot be read and for a clock before the epoch.
constexpr std::string_view kRestart = "Something went wrong. Please restart the app.";
// The user text when the store file cannot be written.
constexpr std::string_view kCannotSave = "Could not save your session. Please try again.";
constexpr std::string_view kSessionExpiredText = "Session expired. Please sign in again.";
constexpr std::string_view kWarnPrefix = "[WARN][quillbird_desktop_lib::auth::token_store]";
// Used to show that the expiry saturates instead of wrapping.
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kNow = 1'738'281'600;  // 2025-01-31 00:00:00 UTC

// Lives 3600 s, so saved at kNow it is stored to expire at kNow + 3570 after the 30 second margin.
const TokenResponse kTokens{
    .access_token = "access-secret-1", .expires_in = 3600, .refresh_token = "refresh-secret-1", .token_type = "Bearer"};

TokenResponse tokens(std::string access_token, std::uint64_t expires_in, std::string refresh_token)
{
    return TokenResponse{.access_token = std::move(access_token),
                         .expires_in = expires_in,
                         .refresh_token = std::move(refresh_token),
                         .token_type = "Bearer"};
}

// Builds a system-clock time from whole seconds since the epoch.
std::chrono::system_clock::time_point at(std::uint64_t seconds)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

// Asserts a failure of the given kind and user text that carries neither a diagnostic nor a
// retryable status. An ASSERT failing here leaves only this helper, not the calling test.
template <typename T>
void expect_error(const Result<T>& result, ErrorKind kind, std::string_view message)
{
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), kind);
    EXPECT_EQ(result.error().message(), message);
    EXPECT_EQ(result.error().diagnostic(), std::nullopt);
    EXPECT_EQ(result.error().retryable_status(), std::nullopt);
}

// Searches every captured line for either token's text and prints the offending line on failure.
void expect_no_secret_logged(const LogCapture& log, const TokenResponse& tokens)
{
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(tokens.access_token), std::string::npos) << line;
        EXPECT_EQ(line.find(tokens.refresh_token), std::string::npos) << line;
    }
}

// Keeps only the store's warning lines, so the fallback warning can be counted.
std::vector<std::string> warn_lines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        if (line.starts_with(kWarnPrefix)) {
            lines.push_back(line);
        }
    }
    return lines;
}

class TokenStoreTest : public ::testing::Test
{
protected:
    // Every fixture test starts at kNow, so stored expiries are known numbers.
    TokenStoreTest() { app.clock.set(at(kNow)); }

    fs::path file() const { return app.temp.path() / kTokenStoreFile; }

    nlohmann::json stored() const { return nlohmann::json::parse(testing::read_file(file())); }

    void write(std::string_view content) const { app.temp.write(kTokenStoreFile, content); }

    // Gives nullopt both for a missing token and for a failed read, but the second case also
    // records a test failure.
    std::optional<std::string> read(std::string_view key)
    {
        const auto value = read_stored_token(handle, key);
        EXPECT_TRUE(value.has_value());
        return value.value_or(std::nullopt);
    }

    // Likewise gives false on an error, after reporting its message.
    bool unexpired()
    {
        const auto answer = has_unexpired_access_token(handle);
        EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error().message());
        return answer.value_or(false);
    }

    // Members are built in declaration order: the capture exists before the app, and handle must
    // follow app because it is taken from it.
    LogCapture log;
    FakeApp app;
    app::AppHandle handle = app.handle();
};

TEST_F(TokenStoreTest, SavedTokensGoToTheCredentialStoreAndTheFileKeepsTheExpiryAndWhereTheyAre)
{
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());

    // 1738285170 is kNow + 3600 - 30. Each token is held at generation 1, and its secret's name
    // joins the file name, the key and that generation.
    EXPECT_EQ(stored(), nlohmann::json::parse(R"({"access_token_expires_at": 1738285170,
        "held_secret_generations": {"access_token": 1, "refresh_token": 1}})"));
    const std::map<std::string, std::string, std::less<>> secrets{{"tokens.json/access_token#1", "access-secret-1"},
                                                                  {"tokens.json/refresh_token#1", "refresh-secret-1"}};
    EXPECT_EQ(app.credentials.secrets(), secrets);
    EXPECT_EQ(read("access_token"), "access-secret-1");
    EXPECT_EQ(read("refresh_token"), "refresh-secret-1");
    // The expiry is a file field, not a token, so read_stored_token gives nothing for it.
    EXPECT_EQ(read("access_token_expires_at"), std::nullopt);
    EXPECT_TRUE(unexpired());
    // A save with a working credential store logs nothing.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TokenStoreTest, ARenewalReplacesBothTokensAndTheExpiry)
{
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());
    app.clock.advance(3600s);
    // At kNow + 3600 the first token, stored to expire at kNow + 3570, is already past.
    EXPECT_FALSE(unexpired());

    ASSERT_TRUE(save_tokens(handle, tokens("access-2", 60, "refresh-2")));

    EXPECT_EQ(read("access_token"), "access-2");
    EXPECT_EQ(read("refresh_token"), "refresh-2");
    // The new 60 seconds run from kNow + 3600, so the stored expiry is kNow + 3600 + 60 - 30.
    EXPECT_EQ(stored().at("access_token_expires_at"), kNow + 3600 + 30);
    // Only two secrets remain, so the renewal removes the first generation's secrets rather than
    // keeping them beside the new ones.
    EXPECT_EQ(app.credentials.secrets().size(), 2u);
    EXPECT_TRUE(unexpired());
}

TEST(TokenExpiry, IsStoredThirtySecondsEarlySaturatingAtBothEnds)
{
    struct Row
    {
        std::string name;
        std::chrono::system_clock::time_point now;
        std::uint64_t expires_in;
        std::uint64_t stored;
        bool unexpired_at_once;
    };

    // Stored = whole current second + expires_in - 30, with the sum capped at the largest 64-bit
    // value and the difference floored at 0. At 5 s with 10 s, 15 - 30 stops at 0; kNow + kLargest
    // - 10 caps at kLargest before the 30 is taken off.
    const std::vector<Row> rows = {
        {"an hour", at(kNow), 3600, kNow + 3570, true},
        {"a fraction of a second is dropped", at(kNow) + 999ms, 3600, kNow + 3570, true},
        {"exactly the margin", at(kNow), 30, kNow, false},
        {"shorter than the margin", at(kNow), 10, kNow - 20, false},
        {"nothing at the epoch stops at 0", at(0), 0, 0, false},
        {"below the margin near the epoch stops at 0", at(5), 10, 0, false},
        {"the largest lifetime", at(kNow), kLargest, kLargest - 30, true},
        {"a sum past the largest value saturates", at(kNow), kLargest - 10, kLargest - 30, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        app.clock.set(row.now);

        ASSERT_TRUE(save_tokens(app.handle(), tokens("a", row.expires_in, "r")));

        const auto stored = nlohmann::json::parse(testing::read_file(app.temp.path() / kTokenStoreFile));
        // The expiry must be written as an unsigned JSON integer.
        EXPECT_TRUE(stored.at("access_token_expires_at").is_number_unsigned());
        EXPECT_EQ(stored.at("access_token_expires_at").get<std::uint64_t>(), row.stored);
        // A stored second equal to the current one already reads as expired.
        EXPECT_EQ(has_unexpired_access_token(app.handle()), Result<bool>(row.unexpired_at_once));
    }
}

TEST_F(TokenStoreTest, TheTokenCountsAsExpiredFromTheVerySecondOfItsExpiry)
{
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());

    // At kNow + 3569.999 the stored second kNow + 3570 is still ahead; once the clock reaches it,
    // the token is expired.
    app.clock.set(at(kNow + 3569) + 999ms);
    EXPECT_TRUE(unexpired());
    app.clock.set(at(kNow + 3570));
    EXPECT_FALSE(unexpired());
    app.clock.set(at(kNow + 3571));
    EXPECT_FALSE(unexpired());
}

TEST(StoredExpiry, AnythingButANonNegative64BitIntegerIsASessionError)
{
    struct Row
    {
        std::string name;
        std::string expiry;
        std::optional<bool> unexpired;  // nothing: the session error
    };

    // Only an integer within 64 unsigned bits is read. 0 is valid and simply expired, while a
    // fraction, an exponent, a negative, an overflow or any other JSON type is an Auth error
    // asking to sign in again.
    const std::vector<Row> rows = {
        {"the largest value", "18446744073709551615", true},
        {"zero", "0", false},
        {"a whole number written with a fraction", "1900000000.0", std::nullopt},
        {"an exponent", "2e9", std::nullopt},
        {"a negative integer", "-1", std::nullopt},
        {"past 64 bits", "18446744073709551616", std::nullopt},
        {"a string", R"("1900000000")", std::nullopt},
        {"null", "null", std::nullopt},
        {"a boolean", "true", std::nullopt},
        {"an array", "[1900000000]", std::nullopt},
        {"an object", R"({"at": 1900000000})", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        app.clock.set(at(kNow));
        LogCapture log;
        const auto content =
            R"({"access_token": "a", "refresh_token": "r", "access_token_expires_at": )" + row.expiry + "}";
        app.temp.write(kTokenStoreFile, content);

        const auto answer = has_unexpired_access_token(app.handle());

        if (row.unexpired) {
            EXPECT_EQ(answer, Result<bool>(*row.unexpired));
        } else {
            expect_error(answer, ErrorKind::Auth, kSessionExpiredText);
            // Not repaired: the next check fails the same way.
            expect_error(has_unexpired_access_token(app.handle()), ErrorKind::Auth, kSessionExpiredText);
        }
        // Neither outcome rewrites the file or logs anything.
        EXPECT_EQ(testing::read_file(app.temp.path() / kTokenStoreFile), content);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(StoredAccessToken, OnlyItsPresenceCountsForTheExpiryCheckAndOnlyAStringIsReadBack)
{
    struct Row
    {
        std::string name;
        std::optional<std::string> file;  // nothing: no file
        bool unexpired;
        std::optional<std::string> access_token;
    };

    // The expiry check looks only at whether an access_token key exists, so a null or numeric
    // token with a future expiry counts as unexpired, yet only string values read back. A token
    // with no expiry reads back but is never unexpired, and a bad expiry is reported only when an
    // access token is present.
    const std::vector<Row> rows = {
        {"no file", std::nullopt, false, std::nullopt},
        {"an empty object", "{}", false, std::nullopt},
        {"not JSON", "{\"access_token\": \"a\", ", false, std::nullopt},
        {"not an object", R"(["access_token"])", false, std::nullopt},
        {"no access token and a future expiry", R"({"access_token_expires_at": 1900000000})", false, std::nullopt},
        {"an access token and no expiry", R"({"access_token": "a"})", false, "a"},
        {"a null access token", R"({"access_token": null, "access_token_expires_at": 1900000000})", true, std::nullopt},
        {"a numeric access token", R"({"access_token": 7, "access_token_expires_at": 1900000000})", true, std::nullopt},
        {"a bad expiry without an access token", R"({"access_token_expires_at": -1})", false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApp app;
        app.clock.set(at(kNow));
        const auto handle = app.handle();
        if (row.file) {
            app.temp.write(kTokenStoreFile, *row.file);
        }

        EXPECT_EQ(has_unexpired_access_token(handle), Result<bool>(row.unexpired));
        EXPECT_EQ(read_stored_token(handle, "access_token"), Result<std::optional<std::string>>(row.access_token));
        EXPECT_EQ(read_stored_token(handle, "refresh_token"), Result<std::optional<std::string>>(std::nullopt));
        const auto path = app.temp.path() / kTokenStoreFile;
        // Reads and checks never create, repair or rewrite the file.
        EXPECT_EQ(fs::exists(path), row.file.has_value());
        if (row.file) {
            EXPECT_EQ(testing::read_file(path), *row.file);
        }
    }
}

TEST_F(TokenStoreTest, AnUndecodableFileIsReplacedByTheNextSave)
{
    write("{not json");

    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());

    // The save writes fresh content instead of failing on the broken file.
    EXPECT_EQ(stored().at("access_token_expires_at"), kNow + 3570);
    EXPECT_EQ(read("refresh_token"), "refresh-secret-1");
}

TEST_F(TokenStoreTest, ClearRemovesEveryKeyAndBothSecretsButNoOtherSecret)
{
    // A secret under another file's name must survive the sign-out.
    ASSERT_TRUE(app.credentials.set("google_drive_tokens.json/refresh_token", "google-secret").has_value());
    write(R"({"theme": "dark", "account": {"id": 1}})");
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());

    ASSERT_TRUE(clear_tokens(handle).has_value());

    // Clearing writes an empty object, dropping the unrelated keys along with the token fields.
    EXPECT_EQ(testing::read_file(file()), "{}");
    const std::map<std::string, std::string, std::less<>> left{
        {"google_drive_tokens.json/refresh_token", "google-secret"}};
    EXPECT_EQ(app.credentials.secrets(), left);
    EXPECT_EQ(read("access_token"), std::nullopt);
    EXPECT_EQ(read("refresh_token"), std::nullopt);
    EXPECT_FALSE(unexpired());
}

TEST_F(TokenStoreTest, ClearOnAnUndecodableOrAbsentFileWritesAnEmptyObject)
{
    // With no file at all, clear_tokens creates one holding "{}".
    ASSERT_TRUE(clear_tokens(handle).has_value());
    EXPECT_EQ(testing::read_file(file()), "{}");

    FakeApp other;
    other.temp.write(kTokenStoreFile, "\x01garbage");
    ASSERT_TRUE(clear_tokens(other.handle()).has_value());
    EXPECT_EQ(testing::read_file(other.temp.path() / kTokenStoreFile), "{}");
}

TEST_F(TokenStoreTest, WithoutACredentialStoreTheTokensStayInTheOwnerOnlyFileAndOneWarningNamesNoSecret)
{
    // With the credential store not answering, the tokens fall back into the file.
    app.credentials.answering = false;

    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());

    // The fallback file holds the raw tokens and the expiry, with no generation map.
    EXPECT_EQ(stored(), nlohmann::json::parse(R"({"access_token": "access-secret-1",
        "refresh_token": "refresh-secret-1", "access_token_expires_at": 1738285170})"));
    // The file has no group or other permission bits, so only its owner can read the tokens.
    EXPECT_EQ(fs::status(file()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(read("access_token"), "access-secret-1");
    EXPECT_EQ(read("refresh_token"), "refresh-secret-1");
    EXPECT_TRUE(unexpired());
    // Two saves give at most one warning; the exact count of one per process is checked in a fresh
    // process below.
    EXPECT_LE(warn_lines(log).size(), 1u);
    expect_no_secret_logged(log, kTokens);

    ASSERT_TRUE(clear_tokens(handle).has_value());
    EXPECT_EQ(testing::read_file(file()), "{}");
}

// The warning is once per process: counted in a fresh process of its own.
int fallback_warnings_in_a_fresh_process()
{
    // Runs a save, a save of other tokens, a clear and another save without a credential store.
    // Returns -1 if any call fails, -2 if any line shows a secret, and otherwise the number of
    // warning lines.
    LogCapture log;
    FakeApp app;
    app.credentials.answering = false;
    const auto handle = app.handle();
    const TokenResponse other = tokens("access-secret-2", 60, "refresh-secret-2");
    if (!save_tokens(handle, kTokens) || !save_tokens(handle, other) || !clear_tokens(handle)
        || !save_tokens(handle, kTokens)) {
        return -1;
    }
    for (const auto& line : log.lines()) {
        for (const auto& secret :
             {kTokens.access_token, kTokens.refresh_token, other.access_token, other.refresh_token}) {
            if (line.find(secret) != std::string::npos) {
                return -2;
            }
        }
    }
    return static_cast<int>(warn_lines(log).size());
}

TEST(TokenStoreFallbackWarning, IsLoggedOncePerProcess)
{
    // The threadsafe style re-executes the test binary for the child, so the once-per-process
    // warning state starts unset there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints its count and leaves through _Exit, skipping destructors. The expected
    // stderr text means a count of 0 or 2, or the -1 and -2 codes, all fail.
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "fallback warnings: %d\n", fallback_warnings_in_a_fresh_process());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "fallback warnings: 1\n");
}

TEST_F(TokenStoreTest, AFileFromARunWithoutCredentialStoreReadsTheSameAndMovesItsTokensOnTheNextSave)
{
    app.credentials.answering = false;
    // The first save writes the fallback file; the credential store then answers again.
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());
    app.credentials.answering = true;

    // Plain tokens in the file read the same way as secrets held in the credential store.
    EXPECT_EQ(read("access_token"), "access-secret-1");
    EXPECT_EQ(read("refresh_token"), "refresh-secret-1");
    EXPECT_TRUE(unexpired());

    ASSERT_TRUE(save_tokens(handle, tokens("access-2", 3600, "refresh-2")));

    // The next save moves both tokens into the credential store and drops the plain fields from
    // the file.
    EXPECT_FALSE(stored().contains("access_token"));
    EXPECT_FALSE(stored().contains("refresh_token"));
    EXPECT_EQ(read("access_token"), "access-2");
    EXPECT_EQ(read("refresh_token"), "refresh-2");
    EXPECT_EQ(app.credentials.secrets().size(), 2u);
}

TEST_F(TokenStoreTest, TokensHeldInACredentialStoreThatNoLongerAnswersReadAsSignedOut)
{
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());
    // The secrets still exist but can no longer be fetched.
    app.credentials.answering = false;

    // A credential store that does not answer reads as signed out rather than as an error, with at
    // most one warning that names no secret.
    EXPECT_EQ(read("access_token"), std::nullopt);
    EXPECT_EQ(read("refresh_token"), std::nullopt);
    EXPECT_FALSE(unexpired());
    EXPECT_LE(warn_lines(log).size(), 1u);
    expect_no_secret_logged(log, kTokens);
}

TEST_F(TokenStoreTest, TokensGoneFromTheCredentialStoreReadAsSignedOut)
{
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());
    // Removes the secrets by the generation-1 names the first save used.
    ASSERT_TRUE(app.credentials.remove("tokens.json/access_token#1").has_value());
    ASSERT_TRUE(app.credentials.remove("tokens.json/refresh_token#1").has_value());

    EXPECT_EQ(read("access_token"), std::nullopt);
    EXPECT_EQ(read("refresh_token"), std::nullopt);
    EXPECT_FALSE(unexpired());
}

TEST(TokenStoreClock, BeforeTheEpochIsAStateErrorAndWritesNothing)
{
    using std::chrono::milliseconds;
    // Even a millisecond before the epoch is refused, so the time is not rounded toward zero into
    // second 0.
    for (const auto before : {milliseconds(-1), milliseconds(-1000), milliseconds(-1'000'000'000)}) {
        SCOPED_TRACE(before.count());
        FakeApp app;
        app.clock.set(at(0) + before);
        const auto handle = app.handle();
        const std::string content = R"({"access_token": "a", "access_token_expires_at": 10})";
        app.temp.write(kTokenStoreFile, content);

        // The save and the expiry check both need the clock and fail as a State error, leaving the
        // file and the credential store untouched.
        expect_error(save_tokens(handle, kTokens), ErrorKind::State, kRestart);
        expect_error(has_unexpired_access_token(handle), ErrorKind::State, kRestart);

        EXPECT_EQ(testing::read_file(app.temp.path() / kTokenStoreFile), content);
        // read_stored_token does not depend on the clock and still reads the file.
        EXPECT_EQ(read_stored_token(handle, "access_token"), Result<std::optional<std::string>>("a"));
        EXPECT_TRUE(app.credentials.secrets().empty());
    }
}

TEST(TokenStoreFile, ThatCannotBeReadFailsEveryOperation)
{
    FakeApp app;
    LogCapture log;
    // A directory at the file's path cannot be read as a file.
    fs::create_directories(app.temp.path() / kTokenStoreFile);
    const auto handle = app.handle();

    // Every operation, opening included, fails as an Auth error with the restart text, storing no
    // secret and logging nothing.
    expect_error(open_token_store(handle), ErrorKind::Auth, kRestart);
    expect_error(save_tokens(handle, kTokens), ErrorKind::Auth, kRestart);
    expect_error(read_stored_token(handle, "refresh_token"), ErrorKind::Auth, kRestart);
    expect_error(has_unexpired_access_token(handle), ErrorKind::Auth, kRestart);
    expect_error(clear_tokens(handle), ErrorKind::Auth, kRestart);
    EXPECT_TRUE(app.credentials.secrets().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(TokenStoreFile, ThatCannotBeSavedKeepsTheNewValuesForThisRun)
{
    testing::TempDir root;
    // A plain file stands where a parent of the data folder should be, so the store file can never
    // be written.
    root.write("blocked", "a file where the data folder should be");
    FakeApp app({.data_dir = root.path() / "blocked" / "data"});
    app.clock.set(at(kNow));
    LogCapture log;
    const auto handle = app.handle();

    expect_error(save_tokens(handle, kTokens), ErrorKind::Auth, kCannotSave);
    // The failed save's tokens still answer reads and the expiry check for the rest of this run.
    EXPECT_EQ(read_stored_token(handle, "refresh_token"), Result<std::optional<std::string>>("refresh-secret-1"));
    EXPECT_EQ(has_unexpired_access_token(handle), Result<bool>(true));

    // clear_tokens also reports the failed write, yet it still drops the tokens from this run's
    // view.
    expect_error(clear_tokens(handle), ErrorKind::Auth, kCannotSave);
    EXPECT_EQ(read_stored_token(handle, "refresh_token"), Result<std::optional<std::string>>(std::nullopt));
    EXPECT_EQ(has_unexpired_access_token(handle), Result<bool>(false));
    EXPECT_TRUE(log.lines().empty());
}

TEST(TokenStoreFile, SavesThatFailedInARowLeaveNoSecretBehindTheNextGoodSaveOrASignOut)
{
    for (const bool sign_out : {false, true}) {
        SCOPED_TRACE(sign_out ? "then a sign-out" : "then a good save");
        testing::TempDir root;
        fs::create_directories(root.path() / "data");
        FakeApp app({.data_dir = root.path() / "data"});
        app.clock.set(at(kNow));
        const auto handle = app.handle();
        ASSERT_TRUE(save_tokens(handle, tokens("access-1", 3600, "refresh-1")).has_value());
        {
            // The credential store takes the secrets, the file cannot be saved.
            const testing::BlockedFolder blocked(root.path() / "data");
            // Each failed save leaves its secrets in the credential store.
            expect_error(save_tokens(handle, tokens("access-2", 3600, "refresh-2")), ErrorKind::Auth, kCannotSave);
            expect_error(save_tokens(handle, tokens("access-3", 3600, "refresh-3")), ErrorKind::Auth, kCannotSave);
        }

        if (sign_out) {
            ASSERT_TRUE(clear_tokens(handle).has_value());
            // The sign-out removes every secret, those of the failed saves included.
            EXPECT_TRUE(app.credentials.secrets().empty()) << ::testing::PrintToString(app.credentials.secrets());
        } else {
            ASSERT_TRUE(save_tokens(handle, tokens("access-4", 3600, "refresh-4")).has_value());
            std::vector<std::string> left;
            // The map is ordered by name, so the access secret comes before the refresh one.
            for (const auto& [name, secret] : app.credentials.secrets()) {
                left.push_back(secret);
            }
            // Only the good save's two secrets remain; those of saves 1 to 3 are gone.
            EXPECT_EQ(left, (std::vector<std::string>{"access-4", "refresh-4"}));
        }
    }
}

TEST_F(TokenStoreTest, ASignOutThatCannotRemoveASecretStillSucceedsAndLogsItAtError)
{
    ASSERT_TRUE(save_tokens(handle, kTokens).has_value());
    // A locked name refuses removal.
    app.credentials.locked = {"tokens.json/access_token#1"};

    ASSERT_TRUE(clear_tokens(handle).has_value());

    // The file is still cleared, and the stuck secret is logged at ERROR by its store name, never
    // by its value.
    EXPECT_EQ(testing::read_file(file()), "{}");
    EXPECT_TRUE(log.contains("[ERROR][quillbird_desktop_lib::auth::token_store] could not remove 1 of the sign-in "
                             "tokens from the credential store (still there after removing them): "
                             "tokens.json/access_token#1"))
        << ::testing::PrintToString(log.lines());
    expect_no_secret_logged(log, kTokens);
}

// What a run finds of the sign-in; a token it cannot read shows as "-".
std::vector<std::string> sign_in_found(const app::AppHandle& handle, const fs::path& file)
{
    std::vector<std::string> found;
    for (const auto key : {kAccessTokenKey, kRefreshTokenKey}) {
        const auto value = read_stored_token(handle, key);
        // A failed read and a missing token both print "-".
        found.push_back(fmt::format("{}={}", key, value && *value ? **value : "-"));
    }
    const auto stored = nlohmann::json::parse(testing::read_file(file));
    // A missing expiry prints as JSON null.
    found.push_back(fmt::format("expires_at={}", stored.value(kAccessTokenExpiresAtKey, nlohmann::json()).dump()));
    return found;
}

TEST(TokenRenewal, KilledAtAnyPointLeavesTheNextRunTokensWithTheirOwnExpiryAndNoStraysAfterTheNextRenewal)
{
    // The sign-in as the release before this one stored it.
    const std::string old_file = fmt::format(
        R"({{"access_token_expires_at": {}, "secrets_in_credential_store": ["access_token", "refresh_token"]}})",
        kNow + 3570);
    // The starting file lists its secrets in secrets_in_credential_store, held under names with no
    // generation suffix, and expires at kNow + 3570.
    const std::vector<std::string> old_sign_in{
        "access_token=old-access", "refresh_token=old-refresh", fmt::format("expires_at={}", kNow + 3570)};
    // The renewal lives 600 s, so its stored expiry is kNow + 570.
    const std::vector<std::string> new_sign_in{
        "access_token=new-access", "refresh_token=new-refresh", fmt::format("expires_at={}", kNow + 570)};

    // The three lambdas set up the app, run the renewal, and check the next run, with a flag
    // saying whether the renewal finished.
    testing::run_killed_at_every_point(
        [&](FakeApp& app) {
            app.clock.set(at(kNow));
            app.temp.write(kTokenStoreFile, old_file);
            app.credentials.replace_secrets(
                {{"tokens.json/access_token", "old-access"}, {"tokens.json/refresh_token", "old-refresh"}});
        },
        [&](const app::AppHandle& handle) {
            ASSERT_TRUE(save_tokens(handle, tokens("new-access", 600, "new-refresh")).has_value());
        },
        [&](FakeApp& next, bool finished) {
            next.clock.set(at(kNow));
            const auto handle = next.handle();
            const auto file = next.stores.data_dir() / kTokenStoreFile;
            const auto found = sign_in_found(handle, file);
            if (finished) {
                EXPECT_EQ(found, new_sign_in);
                EXPECT_EQ(next.credentials.secrets().size(), 2u);
            } else {
                // A stopped run must leave one whole sign-in, old or new, never a token paired
                // with the other's expiry.
                EXPECT_TRUE(found == old_sign_in || found == new_sign_in) << ::testing::PrintToString(found);
            }

            // One more save must end with exactly two secrets, removing whatever the stopped run
            // left.
            ASSERT_TRUE(save_tokens(handle, tokens("new-access", 600, "new-refresh")).has_value());
            EXPECT_EQ(sign_in_found(handle, file), new_sign_in);
            EXPECT_EQ(next.credentials.secrets().size(), 2u) << "what the killed run left behind is removed";
        });
}

// A run that failed to save the file, then died part-way through the next save of tokens: the next run finds the
// saved file.
TEST(TokenRenewalAfterAFailedSave, KilledAfterItsFirstSecretNeverPutsTheNewTokenBesideTheOldOnes)
{
    struct Row
    {
        std::string_view name;
        std::function<void(FakeApp&)> failed_save;
        std::vector<std::string> next_run_finds;
    };

    for (const auto& row : {
             Row{"a renewal whose secrets the credential store refused",
                 [](FakeApp& app) {
                     // While the folder is blocked, the credential store also refuses the new
                     // secrets, so the save fails with the cannot-save text.
                     app.credentials.refusing_sets = true;
                     expect_error(save_tokens(app.handle(), tokens("access-2", 3600, "refresh-2")),
                                  ErrorKind::Auth,
                                  kCannotSave);
                     app.credentials.refusing_sets = false;
                 },
                 {"access_token=access-1", "refresh_token=refresh-1", fmt::format("expires_at={}", kNow + 3570)}},
             // The tokens are gone; the expiry stays in the file that could not be cleared.
             Row{"a sign-out",
                 [](FakeApp& app) { expect_error(clear_tokens(app.handle()), ErrorKind::Auth, kCannotSave); },
                 {"access_token=-", "refresh_token=-", fmt::format("expires_at={}", kNow + 3570)}},
         }) {
        SCOPED_TRACE(row.name);
        testing::TempDir root;
        fs::create_directories(root.path() / "data");
        FakeApp app({.data_dir = root.path() / "data"});
        app.clock.set(at(kNow));
        ASSERT_TRUE(save_tokens(app.handle(), tokens("access-1", 3600, "refresh-1")).has_value());
        {
            const testing::BlockedFolder blocked(root.path() / "data");
            row.failed_save(app);
        }

        // The credential store allows one change and then throws SimulatedCrash, stopping the save
        // after its first secret.
        app.credentials.changes_before_crash = 1;
        EXPECT_THROW((void)save_tokens(app.handle(), tokens("access-3", 600, "refresh-3")), testing::SimulatedCrash);

        FakeApp next({.data_dir = root.path() / "data"});
        next.clock.set(at(kNow));
        // The next run is a fresh app on the same data folder, with the surviving secrets copied
        // over.
        next.credentials.replace_secrets(app.credentials.secrets());
        // The half-written renewal's first secret is not read beside the old state. The first row
        // finds access-1 and refresh-1; the second finds no token and only the kept expiry.
        EXPECT_EQ(sign_in_found(next.handle(), next.stores.data_dir() / kTokenStoreFile), row.next_run_finds);
    }
}

}  // namespace
}  // namespace quillbird::auth
