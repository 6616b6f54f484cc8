/*
 * Tests four things: how Drive media and metadata requests are built, how file metadata is
 * decoded, the "HTTP 401" text check, and send_google_with_retry. Builder rows compare the method,
 * URL, ordered headers and the three timeout fields. Retry tests run send_google_with_retry to the
 * end against a fake server scripted per path. They then read the server's captured requests, the
 * fake sleeper's pauses, the token store, emitted disconnect events and log lines. GoogleFixture
 * supplies one shared app, while ConnectedApp gives each row its own app, store and server.
 */
#include "google_fixture.hpp"
#include "integrations/google/drive/client.hpp"
#include "integrations/google/retry_middleware.hpp"
#include "support/run_to_end.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace quillbird::integrations::google {
namespace {

using namespace std::chrono_literals;
using testing::Answer;

TEST(DriveRequests, CarryTheTokenTheLimitAndTheResourceKeyOnlyWhenKnown)
{
    struct Row
    {
        std::string name;
        std::function<api::HttpRequest()> build;
        std::string url;
        std::optional<std::string> resource_keys;
        api::Timeouts timeouts;
    };

    // Media downloads get long_transfer limits of 120s and 120s, while metadata gets one 30s limit
    // for the whole exchange.
    const auto media_limit = api::Timeouts::long_transfer(120s, 120s);
    const auto metadata_limit = api::Timeouts::whole_exchange(30s);
    // The file id is percent-encoded so it stays one path segment: "../x?alt=y#z" becomes
    // "..%2Fx%3Falt%3Dy%23z", and ".." becomes "%2E%2E" so it cannot read as a parent directory. A
    // resource key adds no query text; it only adds a header.
    const std::vector<Row> rows = {
        {"media",
         [] { return drive::build_drive_media_request("https://g/drive/v3", "F1-_x", std::nullopt, "tok"); },
         "https://g/drive/v3/files/F1-_x?alt=media",
         std::nullopt,
         media_limit},
        {"media with a resource key",
         [] { return drive::build_drive_media_request("https://g/drive/v3", "F1", "0-key", "tok"); },
         "https://g/drive/v3/files/F1?alt=media",
         "F1/0-key",
         media_limit},
        {"metadata",
         [] { return drive::build_drive_metadata_request("https://g/drive/v3", "F1", std::nullopt, "tok"); },
         "https://g/drive/v3/files/F1?fields=name",
         std::nullopt,
         metadata_limit},
        {"metadata with a resource key",
         [] { return drive::build_drive_metadata_request("https://g/drive/v3", "F1", "k", "tok"); },
         "https://g/drive/v3/files/F1?fields=name",
         "F1/k",
         metadata_limit},
        {"an id that would leave its path segment",
         [] { return drive::build_drive_media_request("https://g/drive/v3", "../x?alt=y#z", std::nullopt, "tok"); },
         "https://g/drive/v3/files/..%2Fx%3Falt%3Dy%23z?alt=media",
         std::nullopt,
         media_limit},
        {"a dot-dot id",
         [] { return drive::build_drive_metadata_request("https://g/drive/v3", "..", std::nullopt, "tok"); },
         "https://g/drive/v3/files/%2E%2E?fields=name",
         std::nullopt,
         metadata_limit},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto request = row.build();
        EXPECT_EQ(request.method, api::Method::Get);
        EXPECT_EQ(request.url, row.url);
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& header : request.headers) {
            headers.emplace_back(header.name, header.value);
        }
        // Headers are compared as an ordered list. Authorization comes first, and the
        // resource-keys header follows only when a key was given, in the form "fileId/key": "F1"
        // with "0-key" gives "F1/0-key".
        std::vector<std::pair<std::string, std::string>> expected = {{"Authorization", "Bearer tok"}};
        if (row.resource_keys) {
            expected.emplace_back("X-Goog-Drive-Resource-Keys", *row.resource_keys);
        }
        EXPECT_EQ(headers, expected);
        // Timeouts are compared by their total, headers and stall fields.
        EXPECT_EQ(request.timeouts.total, row.timeouts.total);
        EXPECT_EQ(request.timeouts.headers, row.timeouts.headers);
        EXPECT_EQ(request.timeouts.stall, row.timeouts.stall);
    }
}

TEST(FileMetadata, DecodesTheNameAndRefusesAnythingElse)
{
    // Extra fields such as kind and size are ignored; only name is taken.
    EXPECT_EQ(drive::decode_file_metadata(R"({"kind":"drive#file","name":"Form.pdf","size":"12"})"),
              (api::json::Decoded<drive::FileMetadata>(drive::FileMetadata{"Form.pdf"})));
    // Refused: a missing name, a non-string name, a duplicated name key, a top level that is not
    // an object, text that is not JSON, and trailing text after a valid object.
    for (const std::string_view body : {"{}",
                                        R"({"name":7})",
                                        R"({"name":"a","name":"b"})",
                                        R"(["Form.pdf"])",
                                        "not json",
                                        R"({"name":"a"} trailing)"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(drive::decode_file_metadata(body).has_value());
    }
}

TEST(ContainsHttp401, MatchesTheExactBytesAnywhere)
{
    // The match is case-sensitive and needs the whole text "HTTP 401" somewhere in the string;
    // "HTTP 40", "HTTP 403" and "http 401" do not match.
    const std::vector<std::pair<std::string_view, bool>> rows = {
        {"HTTP 401", true},
        {"HTTP 401 Unauthorized: Google Drive", true},
        {"upstream said HTTP 401", true},
        {"http 401", false},
        {"HTTP 40", false},
        {"HTTP 403 Forbidden: Google Drive", false},
        {"", false},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(contains_http_401(text), expected);
    }
}

// An app of its own connected with "old-access" and "old-refresh", and its own Drive.
struct ConnectedApp
{
    // The Drive endpoint points at this object's own server before the tokens are stored with a
    // 3600 lifetime. The drive member is declared before fake, so it already exists here. A failed
    // store fails the row but does not stop it.
    ConnectedApp()
    {
        fake.endpoints.google_drive_api = drive.url("/drive/v3");
        EXPECT_TRUE(store_google_tokens(handle, kStoreFile, "old-access", 3600, "old-refresh").has_value());
    }

    // One media request for F1, sent with "old-access".
    Result<api::HttpResponse> fetch()
    {
        const std::string base = fake.endpoints.google_drive_api;
        // The builder is passed as a callable returning Result, not as a built request, so
        // send_google_with_retry decides when it is built and can report a build failure.
        auto build = [base]() -> Result<api::HttpRequest> {
            return drive::build_drive_media_request(base, "F1", std::nullopt, "old-access");
        };
        return testing::run_to_end(
            send_google_with_retry(handle, kGoogleDrive, *fake.state.api_client(), kDriveRetry, "old-access", build));
    }

    // Declaration order matters: drive is built first for the constructor's URL, and handle is
    // built last from fake.
    testing::FakeServer drive;
    testing::FakeApp fake;
    const app::AppHandle handle = fake.handle();
};

class SendGoogleWithRetryTest : public GoogleFixture
{
protected:
    // The path the builder gives F1 under the "/drive/v3" base; scripts and request checks key on
    // it.
    static constexpr std::string_view kFilePath = "/drive/v3/files/F1";

    // Uses the fixture's shared app and server, unlike ConnectedApp; a resource key, when given,
    // is sent on every attempt.
    Result<api::HttpResponse> fetch(std::optional<std::string> resource_key = std::nullopt)
    {
        const std::string base = fake.endpoints.google_drive_api;
        auto build = [base, resource_key]() -> Result<api::HttpRequest> {
            return drive::build_drive_media_request(base, "F1", resource_key, "old-access");
        };
        return testing::run_to_end(
            send_google_with_retry(app, kGoogleDrive, *fake.state.api_client(), kDriveRetry, "old-access", build));
    }

    // Several tests script one answer yet expect three requests, so they rely on the last scripted
    // answer serving every later request.
    void script_drive(std::vector<Answer> answers) { server.on("GET", std::string(kFilePath), std::move(answers)); }

    std::size_t drive_requests() const { return server.requests().size(); }

    // Counts lines under the retry log target; the tests below expect one line per retried
    // attempt.
    std::size_t warn_lines() const { return log.lines_of("quillbird_desktop_lib::api::retry").size(); }
};

TEST_F(SendGoogleWithRetryTest, AnswersTheFirst2xxAfterRetryingABusyService)
{
    connect();
    // A 503 first, then a 200, so the second attempt succeeds and its body is returned.
    script_drive({Answer::with_status(503), Answer::with_status(200, "%PDF-1.7")});

    const auto response = fetch("rk");

    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->body, "%PDF-1.7");
    EXPECT_EQ(drive_requests(), 2U);
    EXPECT_EQ(warn_lines(), 1U);
    // Every attempt carries the same token, resource-key header and query.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer old-access");
        EXPECT_EQ(request.header("X-Goog-Drive-Resource-Keys"), "F1/rk");
        EXPECT_EQ(request.query, "alt=media");
    }
}

TEST_F(SendGoogleWithRetryTest, FailedAnswersBecomeGoogleDriveErrorsAnd401AloneDisconnects)
{
    struct Row
    {
        std::string name;
        int status;
        std::string message;
        std::size_t attempts;
        bool disconnects = false;
    };

    // Only 401 disconnects. 429 and 500 are retried for three attempts in all, with two pauses,
    // while 400, 403, 404 and an unfollowed 302 end after one attempt. Every failure is an
    // Integration error whose diagnostic names the HTTP status.
    const std::vector<Row> rows = {
        {"401", 401, std::string(kExpired), 1, true},
        {"403", 403, "You don't have permission to access this resource.", 1},
        {"404", 404, "This resource is no longer available in Google Drive.", 1},
        {"429", 429, std::string(kUnavailable), 3},
        {"500", 500, std::string(kUnavailable), 3},
        {"400", 400, "An unexpected error occurred with Google Drive. Please try again.", 1},
        {"a redirect not followed", 302, "An unexpected error occurred with Google Drive. Please try again.", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh app per row, so a disconnect or store change in one row cannot leak into the
        // next.
        ConnectedApp connected;
        testing::FakeApp& other = connected.fake;
        const app::AppHandle& handle = connected.handle;
        testing::FakeServer& drive = connected.drive;
        drive.on("GET", std::string(kFilePath), {Answer::with_status(row.status, R"({"error":{"code":1}})")});

        const auto result = connected.fetch();

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ErrorKind::Integration);
        EXPECT_EQ(result.error().message(), row.message);
        // The diagnostic has the same shape as the rows that contains_http_401 matches above.
        EXPECT_EQ(result.error().diagnostic(),
                  fmt::format("HTTP {}: Google Drive", status_text(static_cast<HttpStatus>(row.status))));
        EXPECT_EQ(drive.requests().size(), row.attempts);
        EXPECT_EQ(other.sleeper.pauses().size(), row.attempts - 1);
        // A failed read and a missing key both become nullopt through value_or, so either counts
        // as cleared.
        const bool cleared = !read_store_string(handle, kStoreFile, "refresh_token").value_or(std::nullopt);
        EXPECT_EQ(cleared, row.disconnects);
        EXPECT_EQ(other.events.emitted().size(), row.disconnects ? 1U : 0U);
    }
}

TEST_F(SendGoogleWithRetryTest, ThreeServerErrorsWaitTwiceWithGrowingPauses)
{
    connect();
    script_drive({Answer::with_status(500)});

    EXPECT_EQ(fetch().error().message(), kUnavailable);

    // The pause ranges double, [1s,2s) then [2s,4s), so each pause may vary within its range and
    // still pass.
    const auto pauses = fake.sleeper.pauses();
    ASSERT_EQ(pauses.size(), 2U);
    EXPECT_GE(pauses[0], 1s);
    EXPECT_LT(pauses[0], 2s);
    EXPECT_GE(pauses[1], 2s);
    EXPECT_LT(pauses[1], 4s);
    EXPECT_EQ(warn_lines(), 2U);
}

TEST_F(SendGoogleWithRetryTest, A401ClearsTheStoreAndEmitsTheEventOnce)
{
    connect();
    script_drive({Answer::with_status(401)});

    EXPECT_EQ(fetch().error().message(), kExpired);

    EXPECT_TRUE(store_is_empty());
    EXPECT_EQ(disconnect_events(), one_disconnect_event());
    EXPECT_EQ(log.lines_of(kOAuthLogTarget),
              (std::vector<std::string>{"[INFO][quillbird_desktop_lib::integrations::google::oauth] Google Drive "
                                        "tokens invalidated (access revoked externally)"}));
}

TEST_F(SendGoogleWithRetryTest, A401StillDisconnectsWhenTheStoreCannotBeCleared)
{
    // A directory at the store file's path makes clearing fail. No connect() is made here, because
    // the test only needs the 401 path.
    std::filesystem::create_directory(fake.temp.path() / kStoreFile);
    script_drive({Answer::with_status(401)});

    EXPECT_EQ(fetch().error().message(), kExpired);

    EXPECT_EQ(disconnect_events(), one_disconnect_event());
    // The WARN line comes before the INFO line: the clear is tried first, and the disconnect still
    // goes ahead after it fails.
    EXPECT_EQ(log.lines_of(kOAuthLogTarget),
              (std::vector<std::string>{"[WARN][quillbird_desktop_lib::integrations::google::oauth] could not clear "
                                        "revoked tokens: Could not access secure storage. Please restart the app.",
                                        "[INFO][quillbird_desktop_lib::integrations::google::oauth] Google Drive "
                                        "tokens invalidated (access revoked externally)"}));
}

// A 401 to a request sent with account A's token says nothing about tokens stored after it was sent.
TEST_F(SendGoogleWithRetryTest, A401ToAnEarlierTokenLeavesTheStoredConnectionAlone)
{
    struct Row
    {
        std::string_view name;
        std::function<void(testing::FakeApp&, const app::AppHandle&)> while_sent;
        std::string_view access_token;
        std::string_view refresh_token;
        std::string_view email;
    };

    // In each row something changes while the request is in flight: another account connects, the
    // same account renews its access token, or the credential store refuses the next read. In
    // every row the stored tokens and email must survive and no disconnect event may be emitted.
    const std::vector<Row> rows = {
        {"a connect to another account",
         [](testing::FakeApp&, const app::AppHandle& handle) { connect_account_b(handle); },
         "b-access",
         "b-refresh",
         "b@example.com"},
        {"a renewal of the same account",
         [](testing::FakeApp&, const app::AppHandle& handle) {
             // Passing nullopt for the refresh token keeps the stored one, which is why this row
             // expects "old-refresh" to remain.
             ASSERT_TRUE(store_google_tokens(handle, kStoreFile, "renewed-access", 3600, std::nullopt).has_value());
         },
         "renewed-access",
         "old-refresh",
         "ada@example.com"},
        {"a credential store that cannot be read for the check",
         [](testing::FakeApp& other, const app::AppHandle&) { other.credentials.refusing_next_gets = 1; },
         "old-access",
         "old-refresh",
         "ada@example.com"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectedApp connected;
        const app::AppHandle& handle = connected.handle;
        ASSERT_TRUE(store_google_email(handle, kStoreFile, "ada@example.com").has_value());
        Answer refused = Answer::with_status(401);
        // on_request runs while the server handles the request, before the 401 reaches the client.
        // The reference captures of row and connected are used only during the fetch below, while
        // both still exist.
        refused.on_request = [&] {
            row.while_sent(connected.fake, handle);
        };
        connected.drive.on("GET", std::string(kFilePath), {refused});

        const auto result = connected.fetch();

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), kExpired);
        const auto read = [&](std::string_view key) {
            return read_store_string(handle, kStoreFile, key).value_or(std::nullopt);
        };
        EXPECT_EQ(read("access_token"), row.access_token);
        EXPECT_EQ(read("refresh_token"), row.refresh_token);
        EXPECT_EQ(read("email"), row.email);
        EXPECT_TRUE(connected.fake.events.emitted().empty());
    }
}

TEST_F(SendGoogleWithRetryTest, NoAnswerIsAConnectionErrorThatIsNotRetried)
{
    connect();
    // A dropped answer means the connection gives no response at all.
    Answer dropped;
    dropped.drop = true;
    script_drive({dropped});

    const auto result = fetch();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Could not connect to Google Drive. Please check your internet connection.");
    EXPECT_TRUE(result.error().diagnostic().has_value());
    // One request only: a missing answer is not retried, unlike a 5xx status, and it keeps the
    // stored tokens.
    EXPECT_EQ(drive_requests(), 1U);
    EXPECT_EQ(stored("refresh_token"), "old-refresh");
    EXPECT_TRUE(disconnect_events().empty());
}

TEST_F(SendGoogleWithRetryTest, AResourceKeyWithAControlCharacterNeverReachesTheWire)
{
    connect();
    script_drive({Answer::with_status(200, "%PDF-1.7")});

    // The CR LF in the key would start a new header line. Zero requests show it is stopped before
    // sending, and the error is reported as a connection failure with no disconnect.
    const auto result = fetch("key\r\nX-Injected: 1");

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Could not connect to Google Drive. Please check your internet connection.");
    EXPECT_EQ(drive_requests(), 0U);
    EXPECT_TRUE(disconnect_events().empty());
}

}  // namespace
}  // namespace quillbird::integrations::google
