/*
 * Tests the service client's request functions against a fake HTTP server and a fake app. They
 * check how session ids are put into URLs and which keys a session body carries. They also check
 * how each failed answer maps to an error kind and message, and how many attempts a retried
 * request makes. The fixture points the fake app's API base at the server and stores a sign-in
 * before each test, so every request carries "Bearer access-1". Tests that need their own answers
 * register them with `server.on` before calling a client function, then read back
 * `server.requests()` and the fake sleeper's pauses.
 */
#include "api/service_client.hpp"

#include "api/session_request.hpp"
#include "auth/token_store.hpp"
#include "support/fake_app.hpp"
#include "support/fake_server.hpp"
#include "support/run_to_end.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace quillbird::api {
namespace {

using testing::Answer;

// Builds an answer with `drop` set, used wherever a row needs a request that gets no answer; the
// client then reports a lost connection rather than a status.
Answer dropped()
{
    Answer answer;
    answer.drop = true;
    return answer;
}

// A session request with no file paths, used for the session body that the "session json" row and
// the retry test expect; adding a file path gives the "session multipart" case instead.
const SessionRequest json_mode{.form_id = "f", .text_info = "", .profile_ids = {}, .file_paths = {}};

class ServiceClientTest : public ::testing::Test
{
protected:
    // The API base must point at the server before any request is made, and the saved tokens are
    // what the Authorization check later expects; `EXPECT_TRUE` reports a failed save but lets the
    // test go on.
    ServiceClientTest()
    {
        fake.endpoints.api_base = server.url();
        EXPECT_TRUE(auth::save_tokens(app, auth::TokenResponse{"access-1", 86400, "refresh-1", "bearer"}).has_value());
    }

    // Takes a filled PDF's body and keeps nothing of it.
    struct IgnoredBody final : BodySink
    {
        // Accepts every response head and every chunk, so a PDF download can finish without
        // storing its bytes.
        bool begin(const ResponseHead&) override { return true; }

        bool write(std::string_view) override { return true; }
    };

    testing::FakeServer server;
    testing::FakeApp fake;
    // Declared after `fake`, so members are built in that order and `fake` exists when `handle()`
    // is called.
    app::AppHandle app = fake.handle();
    IgnoredBody ignored_body;
};

// Unreserved characters pass through, while space, '/', '?' and '#' are percent-encoded. The ids
// "." and ".." are encoded as well, so an id can never become a path step of its own.
TEST(SessionUrlTest, PutsTheIdIntoOnePathSegment)
{
    EXPECT_EQ(session_url("https://api", "s-1_A.b~"), "https://api/v1/sessions/s-1_A.b~");
    EXPECT_EQ(session_url("https://api", "a b/c?d#e"), "https://api/v1/sessions/a%20b%2Fc%3Fd%23e");
    EXPECT_EQ(session_url("https://api", ".."), "https://api/v1/sessions/%2E%2E");
    EXPECT_EQ(session_url("https://api", "."), "https://api/v1/sessions/%2E");
}

// `text_info` is left out only when it is empty; a text of two spaces is kept, and `profile_ids`
// is always written, in the order given, even when empty.
TEST(SessionJsonTest, LeavesOutOnlyAnEmptyText)
{
    EXPECT_EQ(session_json({.form_id = "f", .text_info = "", .profile_ids = {}, .file_paths = {}}).dump(),
              R"({"form_id":"f","profile_ids":[]})");
    EXPECT_EQ(session_json({.form_id = "f", .text_info = "  ", .profile_ids = {"b", "a"}, .file_paths = {}}).dump(),
              R"({"form_id":"f","profile_ids":["b","a"],"text_info":"  "})");
}

// The failed answers of the service, as the retried profile request meets them.
TEST_F(ServiceClientTest, FailedAnswersBecomeTheirTextsAndOnly429And5xxAreRetried)
{
    struct Row
    {
        std::string name;
        Answer answer;
        ErrorKind kind;
        std::string message;
        // How many requests reached this row's path: 1 means no retry, 4 means one try plus three
        // retries.
        std::size_t requests;
    };

    // 402 maps to `Payment` and every other failure maps to `Api`; an `error_message` in the body
    // replaces the default text. A 200 whose body does not decode is a format error and is not
    // retried.
    const std::vector<Row> rows = {
        {"402",
         Answer::with_status(402),
         ErrorKind::Payment,
         "No credits available. Please upgrade your plan to continue.",
         1},
        {"402 with text", Answer::with_status(402, R"({"error_message":"Top up."})"), ErrorKind::Payment, "Top up.", 1},
        {"401", Answer::with_status(401), ErrorKind::Api, "Something went wrong. Please try again.", 1},
        {"403", Answer::with_status(403), ErrorKind::Api, "You don't have permission to perform this action.", 1},
        {"404", Answer::with_status(404, "not json"), ErrorKind::Api, "The requested resource was not found.", 1},
        {"429", Answer::with_status(429), ErrorKind::Api, "The service is busy. Please try again in a moment.", 4},
        {"503", Answer::with_status(503), ErrorKind::Api, "The server encountered an error. Please try again.", 4},
        {"service text",
         Answer::with_status(500, R"({"error_message":"Down for maintenance."})"),
         ErrorKind::Api,
         "Down for maintenance.",
         4},
        {"malformed JSON",
         Answer::with_status(200, R"({"profiles":[)"),
         ErrorKind::Api,
         "Unexpected response format. Please try again.",
         1},
        {"null files",
         Answer::with_status(200, R"({"profiles":[{"id":"1","name":"n","files":null}]})"),
         ErrorKind::Api,
         "Unexpected response format. Please try again.",
         1},
        {"no answer",
         dropped(),
         ErrorKind::Api,
         "Could not load your profiles. Please check your internet connection.",
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The server keeps requests across rows, so each row gets its own prefix to count only its
        // own requests; for example "402 with text" becomes "/402-with-text".
        std::string path = "/" + row.name;
        std::replace(path.begin(), path.end(), ' ', '-');
        fake.endpoints.api_base = server.url(path);
        server.on("GET", path + "/v1/profiles", {row.answer});

        const auto failed = testing::run_to_end(fetch_profiles(app));

        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().kind(), row.kind);
        EXPECT_EQ(failed.error().message(), row.message);
        // Counts only requests whose path is this row's profiles path, so earlier rows' requests
        // do not add in.
        std::size_t sent = 0;
        for (const auto& request : server.requests()) {
            sent += request.path == path + "/v1/profiles" ? 1 : 0;
        }
        EXPECT_EQ(sent, row.requests);
    }
}

TEST_F(ServiceClientTest, EachRequestNamesItsOwnLostConnection)
{
    // A real file on disk, so the multipart session row has something to attach.
    const auto doc = fake.temp.write("a.txt", "x").string();

    struct Row
    {
        std::string name;
        std::function<Result<void>()> call;
        std::string message;
        std::size_t attempts;
    };

    // Reduces any `Result<T>` to `Result<void>` while keeping its error, so rows whose calls
    // return different types fit one `std::function`.
    const auto discard = [](auto result) -> Result<void> {
        if (!result) {
            return fail(result.error());
        }
        return {};
    };
    const std::vector<Row> rows = {
        {"account",
         [&] { return discard(testing::run_to_end(fetch_account_me(app))); },
         "Could not load your account info. Please check your internet connection.",
         1},
        {"status",
         [&] { return discard(testing::run_to_end(fetch_session_status(app, "s"))); },
         "Could not check the fill status. Please try again.",
         1},
        {"filled pdf",
         [&] { return discard(testing::run_to_end(fetch_filled_pdf(app, "s", ignored_body))); },
         "Could not download the filled PDF. Please try again.",
         1},
        {"upload",
         [&] { return discard(upload_form(app, "%PDF-", "f.pdf")); },
         "Could not upload the PDF. Please check your internet connection and try again.",
         1},
        {"session json",
         [&] { return discard(testing::run_to_end(create_session(app, json_mode))); },
         "Could not start the fill session. Please try again.",
         1},
        {"session multipart",
         [&] {
             return discard(testing::run_to_end(
                 create_session(app, {.form_id = "f", .text_info = "", .profile_ids = {}, .file_paths = {doc}})));
         },
         "Could not start the fill session. Please check your internet connection.",
         1},
    };
    // Every route these rows call answers by dropping the connection.
    for (const auto& route : {std::pair{"GET", "/v1/account/me"},
                              std::pair{"GET", "/v1/sessions/s"},
                              std::pair{"POST", "/v1/forms/upload"},
                              std::pair{"POST", "/v1/sessions"}}) {
        server.on(route.first, route.second, {dropped()});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto failed = row.call();
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().kind(), ErrorKind::Api);
        EXPECT_EQ(failed.error().message(), row.message);
    }
    // No call slept before another attempt, so a lost connection is not retried by any of these
    // requests.
    EXPECT_TRUE(fake.sleeper.pauses().empty());
}

TEST_F(ServiceClientTest, ASourceFileThatFailsWhileItIsSentIsAReadErrorNotALostConnection)
{
    // Far more than an unread connection holds, so most of it is still on disk when it shrinks.
    const auto big = fake.temp.write("big.txt", "");
    // 256 << 20 is 268435456 bytes.
    std::filesystem::resize_file(big, std::uintmax_t{256} << 20);
    server.on("POST", "/v1/sessions", {Answer::with_status(201, R"({"session_id":"s-1"})")});
    // Just before the server reads the body, the file is cut to zero bytes, so the client's read
    // runs short in the middle of sending. The error must be `Io` and name only the file's base
    // name.
    server.before_body([big] { std::filesystem::resize_file(big, 0); });

    const auto failed = testing::run_to_end(
        create_session(app, {.form_id = "f", .text_info = "", .profile_ids = {}, .file_paths = {big.string()}}));

    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), ErrorKind::Io);
    EXPECT_EQ(failed.error().message(), "Could not read source file: big.txt");
}

TEST_F(ServiceClientTest, JsonSessionIsRetriedAndProfilesAndAccountDecode)
{
    // Two 503s and then a 201: the session is created on the third try, and the sleeper records
    // one pause per retry, so two in all.
    server.on(
        "POST",
        "/v1/sessions",
        {Answer::with_status(503), Answer::with_status(503), Answer::with_status(201, R"({"session_id":"s-7"})")});
    server.on("GET",
              "/v1/profiles",
              {Answer::with_status(
                  200, R"({"profiles":[{"id":"1","name":"A","files":[1,"x",null,{}]},{"id":"1","name":"A"}]})")});
    server.on("GET", "/v1/account/me", {Answer::with_status(200, R"({"email":"a@b","name":"","plan":"x"})")});

    EXPECT_EQ(testing::run_to_end(create_session(app, json_mode)).value(), "s-7");
    EXPECT_EQ(fake.sleeper.pauses().size(), 2U);

    const auto profiles = testing::run_to_end(fetch_profiles(app)).value().profiles;
    ASSERT_EQ(profiles.size(), 2U);
    EXPECT_EQ(profiles[0].file_count, 4U);
    EXPECT_EQ(profiles[1].file_count, 0U);
    // The written account has only `email` and `name`: `plan` is not carried over, and the empty
    // name stays.
    EXPECT_EQ(to_json(testing::run_to_end(fetch_account_me(app)).value()).dump(), R"({"email":"a@b","name":""})");

    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
    }
    // Requests 0 to 2 are the three session POSTs, so index 3 is the profiles GET with its fixed
    // query.
    EXPECT_EQ(server.requests()[3].target, "/v1/profiles?page=1&size=100&status=Active");
}

TEST_F(ServiceClientTest, NothingIsSentWithoutASignIn)
{
    // With no tokens every call must fail with `Auth` before sending. The session call names a
    // file "/x", and it still fails with `Auth` rather than `Io`.
    ASSERT_TRUE(auth::clear_tokens(app).has_value());
    EXPECT_EQ(testing::run_to_end(fetch_profiles(app)).error().kind(), ErrorKind::Auth);
    EXPECT_EQ(testing::run_to_end(fetch_filled_pdf(app, "s", ignored_body)).error().kind(), ErrorKind::Auth);
    EXPECT_EQ(testing::run_to_end(
                  create_session(app, {.form_id = "f", .text_info = "", .profile_ids = {}, .file_paths = {"/x"}}))
                  .error()
                  .kind(),
              ErrorKind::Auth);
    // The server saw no request at all, so each call failed before sending anything.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quillbird::api
