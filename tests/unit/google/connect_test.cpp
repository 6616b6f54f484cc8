/*
 * Tests the Google Drive connect end to end. connect_google_drive opens a browser at the
 * authorisation address carrying a PKCE challenge and a state, then waits on a loopback listener
 * for the redirect. It trades the code at the token endpoint and reads the user info, and only
 * after both succeed does it replace the stored connection. Harness points the token and user info
 * endpoints at a FakeServer and turns the fake opener into a browser that fetches one path from
 * the listener on its own thread. Logs are checked for order and for never holding the state,
 * verifier, code or access token.
 */
#include "app/commands.hpp"
#include "config/build_config.hpp"
#include "google_fixture.hpp"
#include "integrations/google/connect_commands.hpp"
#include "integrations/google/token_store.hpp"
#include "oauth/pkce.hpp"
#include "oauth/query_param.hpp"
#include "raw_client.hpp"
#include "support/fake_app.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"
#include "support/promised_responder.hpp"
#include "support/run_to_end.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillbird::integrations::google {
namespace {

using namespace std::chrono_literals;
using testing::Answer;

// Prefixes of the two log targets that connect_lines keeps.
constexpr auto kOAuthLog = "[INFO][quillbird_desktop_lib::integrations::google::oauth] ";
constexpr auto kCommandsLog = "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] ";

// The refresh argument is spliced in as raw text with its trailing comma, so an empty string
// leaves the refresh token out; expires_in goes in unquoted, so "-1" or "3599.5" become JSON
// numbers.
std::string token_reply(std::string_view token_type = "Bearer",
                        std::string_view expires_in = "3599",
                        std::string_view scope = kAllScopes,
                        std::string_view refresh = R"("refresh_token":"new-refresh",)")
{
    // Doubled braces are literal braces for fmt.
    return fmt::format(R"({{"access_token":"new-access",{}"expires_in":{},"scope":"{}","token_type":"{}"}})",
                       refresh,
                       expires_in,
                       scope,
                       token_type);
}

Answer user_info()
{
    return Answer::with_status(200, R"({"sub":"new-id","email":"new@example.com","email_verified":true})");
}

Answer dropped()
{
    Answer answer;
    answer.drop = true;
    return answer;
}

Answer cut_off(Answer answer)
{
    answer.cut_after = 5;
    return answer;
}

// The code is percent-encoded here; the token request must carry "4/code", so it has to be decoded
// on the way.
std::string with_code(const std::string& state)
{
    return "/?code=4%2Fcode&scope=openid&state=" + state;
}

// An application whose Google is a scripted loopback fake, and a browser that loads one address of the redirect.
class Harness
{
public:
    Harness()
    {
        // This address is only handed to the opener and never fetched, so no server needs to
        // answer it.
        fake.endpoints.google_auth = "https://accounts.example/o/oauth2/v2/auth";
        fake.endpoints.google_token = server.url("/token");
        fake.endpoints.google_userinfo = server.url("/v1/userinfo");
    }

    // Joins every browser thread so none outlives the members it captures through this.
    ~Harness() { close_browsers(); }

    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void script(std::vector<Answer> token, std::vector<Answer> info = {user_info()})
    {
        server.on("POST", "/token", std::move(token));
        server.on("GET", "/v1/userinfo", std::move(info));
    }

    // The browser of the n-th opening (from 0) loads target(state) from the redirect address, on a thread of its
    // own as a real browser would; other openings load nothing.
    void browser_goes_to(std::function<std::string(const std::string& state)> target, int opening = 0)
    {
        // Runs on every opening; the size of opened_ numbers the openings from 0, and the mutex is
        // shared with the browser threads that write pages_.
        fake.opener.on_open = [this, target = std::move(target), opening](const std::string& url) {
            std::lock_guard lock(mutex_);
            opened_.push_back(url);
            if (static_cast<int>(opened_.size()) - 1 != opening) {
                return;
            }
            const auto redirect = *oauth::query_param(url, "redirect_uri");
            const auto port = static_cast<unsigned short>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
            // target is called with this opening's state before the thread starts, so the path is
            // fixed at open time.
            browsers_.emplace_back([this, port, path = target(*oauth::query_param(url, "state"))] {
                std::string page = "refused";
                try {
                    page = RawClient(port).get(path);
                } catch (const boost::system::system_error&) {
                    // the listener was gone: the page stays "refused"
                }
                std::lock_guard lock(mutex_);
                pages_.push_back(std::move(page));
            });
        };
    }

    Result<GoogleServiceStatus> connect(ConnectLimits limits = {})
    {
        // Browsers are joined after the command ends, so pages() is complete once connect returns.
        auto status = testing::run_to_end(connect_google_drive(app, *fake.google_connect, limits));
        close_browsers();
        return status;
    }

    void connected_before()
    {
        // Seeds an earlier connection so failure rows can show that none of it changed.
        ASSERT_TRUE(
            store_google_connection(app, kStoreFile, {"old-access", 3600, "old-refresh", "old@example.com", "old-id"})
                .has_value());
    }

    std::optional<std::string> stored(std::string_view key)
    {
        // A failed read fails the check; a key that is absent gives nullopt.
        const auto value = read_store_string(app, kStoreFile, key);
        EXPECT_TRUE(value.has_value());
        return value ? *value : std::nullopt;
    }

    std::vector<std::string> stored_connection()
    {
        std::vector<std::string> values;
        for (const auto key : {kGoogleAccessTokenKey, kGoogleRefreshTokenKey, kGoogleEmailKey, kGoogleUserIdKey}) {
            // "-" marks a key with no stored value.
            values.push_back(stored(key).value_or("-"));
        }
        return values;
    }

    std::vector<std::string> opened() const
    {
        std::lock_guard lock(mutex_);
        return opened_;
    }

    std::vector<std::string> pages() const
    {
        std::lock_guard lock(mutex_);
        return pages_;
    }

    std::vector<testing::CapturedRequest> requests() const { return server.requests(); }

    // Lines of the two targets of the connect, in order.
    std::vector<std::string> connect_lines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : log.lines()) {
            if (line.starts_with(kOAuthLog) || line.starts_with(kCommandsLog)) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    testing::LogCapture log;
    testing::FakeServer server;
    testing::FakeApp fake;
    app::AppHandle app = fake.handle();

private:
    void close_browsers()
    {
        // The threads are swapped out under the lock and joined outside it, because each browser
        // takes the same mutex to record its page and would block forever against a join held
        // under the lock.
        std::vector<std::thread> browsers;
        {
            std::lock_guard lock(mutex_);
            browsers.swap(browsers_);
        }
        for (auto& browser : browsers) {
            browser.join();
        }
    }

    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> pages_;
    std::vector<std::thread> browsers_;
};

Result<GoogleServiceStatus> failed(std::string message)
{
    return std::unexpected(AppError::integration_message(std::move(message)));
}

TEST(ConnectGoogleDrive, ACompleteConnectStoresTheAccountAndAnswersItsStatus)
{
    Harness google;
    google.script({Answer::with_status(200, token_reply())});
    google.browser_goes_to(with_code);

    EXPECT_EQ(google.connect(), (Result<GoogleServiceStatus>(GoogleServiceStatus{true, "new@example.com"})));

    const auto opened = google.opened();
    ASSERT_EQ(opened.size(), 1U);
    const auto redirect = *oauth::query_param(opened[0], "redirect_uri");
    const auto challenge = *oauth::query_param(opened[0], "code_challenge");
    const auto state = *oauth::query_param(opened[0], "state");
    EXPECT_TRUE(redirect.starts_with("http://127.0.0.1:"));
    EXPECT_EQ(redirect.find('/', 7), std::string::npos);  // no path, not even a slash
    EXPECT_EQ(state.size(), 32U);
    EXPECT_EQ(
        opened[0],
        "https://accounts.example/o/oauth2/v2/auth?client_id=" + std::string(config::kGoogleClientId)
            + "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + redirect.substr(17)
            + "&response_type=code&scope=openid+https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file+https%3A%2F%2F"
              "www.googleapis.com%2Fauth%2Fuserinfo.email&code_challenge="
            + challenge + "&code_challenge_method=S256&state=" + state + "&access_type=offline&prompt=consent");

    const auto requests = google.requests();
    ASSERT_EQ(requests.size(), 2U);
    // The token body is form-encoded; prefixing "?" lets query_param read it, and the verifier
    // found there must hash to the challenge sent in the address.
    const auto verifier = *oauth::query_param("?" + requests[0].body, "code_verifier");
    EXPECT_EQ(oauth::pkce_challenge(verifier), challenge);
    EXPECT_EQ(oauth::query_param("?" + requests[0].body, "code"), "4/code");
    EXPECT_EQ(oauth::query_param("?" + requests[0].body, "redirect_uri"), redirect);
    EXPECT_EQ(requests[1].path, "/v1/userinfo");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer new-access");

    EXPECT_EQ(google.stored_connection(),
              (std::vector<std::string>{"new-access", "new-refresh", "new@example.com", "new-id"}));
    ASSERT_EQ(google.pages().size(), 1U);
    EXPECT_EQ(status_line(google.pages()[0]), "HTTP/1.1 200 OK");
    EXPECT_EQ(google.connect_lines(),
              (std::vector<std::string>{std::string(kCommandsLog) + "google drive connect started",
                                        std::string(kOAuthLog) + "Google Drive oauth flow started",
                                        std::string(kOAuthLog) + "Google Drive oauth flow completed, tokens stored"}));
    for (const auto& line : google.log.lines()) {
        // None of these values may appear in any log line.
        for (const auto& secret : {state, verifier, std::string("4/code"), std::string("new-access")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    // cancel() finds nothing to cancel once the finished connect has emptied its slot.
    EXPECT_FALSE(google.fake.google_connect->cancel());  // the slot was emptied
}

TEST(ConnectGoogleDrive, RepliesThatPassReplaceTheConnection)
{
    struct Row
    {
        const char* name;
        std::string reply;
        const char* refresh_token;
    };

    // token_type matches in any case, scopes pass as any superset in any order even with
    // expires_in 0, and a reply without a refresh token keeps the stored one.
    for (const auto& row :
         {Row{"bearer in any case", token_reply("BeArEr"), "new-refresh"},
          Row{"scopes in another order with more",
              token_reply("bearer",
                          "0",
                          "https://www.googleapis.com/auth/userinfo.email profile openid "
                          "https://www.googleapis.com/auth/drive.file"),
              "new-refresh"},
          Row{"no refresh token keeps the stored one", token_reply("Bearer", "3599", kAllScopes, ""), "old-refresh"}}) {
        SCOPED_TRACE(row.name);
        Harness google;
        google.connected_before();
        google.script({Answer::with_status(200, row.reply)});
        google.browser_goes_to(with_code);

        EXPECT_TRUE(google.connect().has_value());
        EXPECT_EQ(google.stored_connection(),
                  (std::vector<std::string>{"new-access", row.refresh_token, "new@example.com", "new-id"}));
    }
}

TEST(ConnectGoogleDrive, AFailedConnectLeavesThePreviousConnectionWhole)
{
    const auto wrong_state = [](const std::string&) {
        return std::string("/?code=c&state=forged");
    };
    const auto refused = [](const std::string& state) {
        return "/?error=access_denied&state=" + state;
    };
    const auto cannot_verify = failed("Could not verify your Google account. Please try again.");
    const auto connection_failed = failed("Connection failed. Please try again.");

    struct Row
    {
        const char* name;
        std::function<std::string(const std::string&)> target;
        std::vector<Answer> token;
        std::vector<Answer> info;
        Result<GoogleServiceStatus> expected;
        std::size_t requests;
    };

    // Each row gives the expected error and how many requests reach the server; consent refused
    // and a forged state stop at the redirect with none.
    const std::vector<Row> rows{
        {"consent refused", refused, {}, {}, failed("Connection was canceled."), 0},
        {"another state",
         wrong_state,
         {},
         {},
         failed("Google Drive connection failed due to a security error. Please try again."),
         0},
        {"token refused",
         with_code,
         {Answer::with_status(400, R"({"error":"invalid_grant"})")},
         {},
         connection_failed,
         1},
        {"token type mac",
         with_code,
         {Answer::with_status(200, token_reply("mac"))},
         {},
         failed("Google returned an unexpected token type. Please try again."),
         1},
        {"drive scope unticked",
         with_code,
         {Answer::with_status(200,
                              token_reply("Bearer", "3599", "openid https://www.googleapis.com/auth/userinfo.email"))},
         {},
         failed("You did not grant access to all required permissions for Google Drive. Please reconnect and keep all "
                "permission checkboxes enabled."),
         1},
        {"expires_in -1", with_code, {Answer::with_status(200, token_reply("Bearer", "-1"))}, {}, connection_failed, 1},
        {"expires_in 3599.5",
         with_code,
         {Answer::with_status(200, token_reply("Bearer", "3599.5"))},
         {},
         connection_failed,
         1},
        {"user info refused",
         with_code,
         {Answer::with_status(200, token_reply())},
         {Answer::with_status(401, R"({"error":"invalid_token"})")},
         cannot_verify,
         2},
        {"user info cut off",
         with_code,
         {Answer::with_status(200, token_reply())},
         {cut_off(user_info())},
         cannot_verify,
         2},
        {"user info without email",
         with_code,
         {Answer::with_status(200, token_reply())},
         {Answer::with_status(200, R"({"sub":"new-id"})")},
         cannot_verify,
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness google;
        google.connected_before();
        // An empty info list falls back to a good user info, so only the scripted stage fails.
        google.script(row.token, row.info.empty() ? std::vector<Answer>{user_info()} : row.info);
        google.browser_goes_to(row.target);

        EXPECT_EQ(google.connect(), row.expected);
        EXPECT_EQ(google.requests().size(), row.requests);
        EXPECT_EQ(google.stored_connection(),
                  (std::vector<std::string>{"old-access", "old-refresh", "old@example.com", "old-id"}));
        ASSERT_EQ(google.pages().size(), 1U);
        // The browser gets 400 when the redirect itself is rejected and 200 once the code is
        // accepted, even if a later step fails.
        EXPECT_EQ(status_line(google.pages()[0]), row.requests == 0 ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 200 OK");
    }
}

TEST(ConnectGoogleDrive, NoAnswerFromGoogleSaysSoWithTheTransportsText)
{
    struct Row
    {
        const char* name;
        std::vector<Answer> token;
        std::vector<Answer> info;
        const char* message;
    };

    // A dropped answer at either endpoint gives an Integration error with the stage's message and
    // a diagnostic, and no access token is stored.
    for (const auto& row : {Row{"token endpoint",
                                {dropped()},
                                {user_info()},
                                "Could not connect to Google. Please check your internet connection."},
                            Row{"user info",
                                {Answer::with_status(200, token_reply())},
                                {dropped()},
                                "Could not verify your Google account. Please try again."}}) {
        SCOPED_TRACE(row.name);
        Harness google;
        google.script(row.token, row.info);
        google.browser_goes_to(with_code);

        const auto status = google.connect();
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error().message(), row.message);
        EXPECT_EQ(status.error().kind(), ErrorKind::Integration);
        EXPECT_TRUE(status.error().diagnostic().has_value());
        EXPECT_EQ(google.stored(kGoogleAccessTokenKey), std::nullopt);
    }
}

TEST(ConnectGoogleDrive, ACancelWhileTheBrowserIsOutEndsTheConnectAndClosesTheListener)
{
    Harness google;
    google.connected_before();
    std::optional<unsigned short> port;
    // Cancelling inside the open call makes the cancel land while the connect waits for the
    // redirect; the port is kept to probe the listener afterwards.
    google.fake.opener.on_open = [&](const std::string& url) {
        const auto redirect = *oauth::query_param(url, "redirect_uri");
        port = static_cast<unsigned short>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
        cancel_google_drive_connect(*google.fake.google_connect);
    };

    EXPECT_EQ(google.connect(), failed("Google Drive connection canceled."));
    ASSERT_TRUE(port.has_value());
    // Connecting to that port now throws, so the listener was closed.
    EXPECT_THROW(RawClient{*port}, boost::system::system_error);
    EXPECT_EQ(google.stored(kGoogleEmailKey), "old@example.com");
    // The commands target logs the cancel before the oauth target does.
    EXPECT_EQ(google.connect_lines(),
              (std::vector<std::string>{std::string(kCommandsLog) + "google drive connect started",
                                        std::string(kOAuthLog) + "Google Drive oauth flow started",
                                        std::string(kCommandsLog) + "google drive connect canceled by user",
                                        std::string(kOAuthLog) + "Google Drive connect canceled by user"}));
}

TEST(ConnectGoogleDrive, ACancelWithNoConnectWaitingDoesNothing)
{
    Harness google;
    // With no connect waiting, a cancel logs nothing.
    cancel_google_drive_connect(*google.fake.google_connect);
    EXPECT_TRUE(google.connect_lines().empty());
}

TEST(ConnectGoogleDrive, ASecondConnectEndsTheFirstAndKeepsItsOwnCancel)
{
    Harness google;
    google.script({Answer::with_status(200, token_reply())});
    // Both connects run on one io_context; starting the second ends the first as canceled, and
    // opening 1 is the second's browser.
    google.browser_goes_to(with_code, 1);  // only the second connect's browser comes back
    boost::asio::io_context context;
    auto first = boost::asio::co_spawn(
        context, connect_google_drive(google.app, *google.fake.google_connect), boost::asio::use_future);
    auto second = boost::asio::co_spawn(
        context, connect_google_drive(google.app, *google.fake.google_connect), boost::asio::use_future);
    context.run();

    EXPECT_EQ(first.get(), failed("Google Drive connection canceled."));
    EXPECT_EQ(second.get(), (Result<GoogleServiceStatus>(GoogleServiceStatus{true, "new@example.com"})));
    // The second connect finished and emptied the slot it kept.
    EXPECT_FALSE(google.fake.google_connect->cancel());
}

TEST(ConnectGoogleDrive, OtherEndsOfTheWait)
{
    struct Row
    {
        const char* name;
        bool browser_refuses;
        Result<GoogleServiceStatus> expected;
    };

    for (const auto& row :
         {Row{"no redirect in time", false, failed("Google Drive connection timed out. Please try again.")},
          Row{"no browser", true, failed("Could not open your browser. Please try again.")}}) {
        SCOPED_TRACE(row.name);
        Harness google;
        google.fake.opener.refusing = row.browser_refuses;

        ConnectLimits limits;
        limits.redirect_wait = row.browser_refuses ? 300s : 20ms;
        EXPECT_EQ(google.connect(limits), row.expected);
        // Either ending empties the slot.
        EXPECT_FALSE(google.fake.google_connect->cancel());
    }
}

// Dispatches the command with empty arguments through a dispatcher of all commands and blocks
// until the responder answers; the bool is true for a success in these checks.
std::pair<bool, app::Json> call(const app::AppHandle& handle, std::string_view command)
{
    const app::Dispatcher dispatcher(app::all_commands(), handle);
    auto responder = std::make_shared<testing::PromisedResponder>();
    EXPECT_TRUE(dispatcher.dispatch(command, nlohmann::json::object(), responder));
    return responder->wait();
}

TEST(ConnectCommands, AnswerTheStatusAnErrorRecordOrNull)
{
    Harness google;
    google.script({Answer::with_status(200, token_reply())});
    google.browser_goes_to(with_code);
    const auto connected = call(google.app, "connect_google_drive");
    EXPECT_EQ(connected.first, true);
    EXPECT_EQ(connected.second.dump(), R"({"connected":true,"email":"new@example.com"})");

    // Opening 1, because opened_ keeps counting across connects within one Harness.
    google.browser_goes_to([](const std::string& state) { return "/?error=access_denied&state=" + state; }, 1);
    EXPECT_EQ(call(google.app, "connect_google_drive"),
              std::make_pair(false, app::Json{{"kind", "integration"}, {"message", "Connection was canceled."}}));

    // A cancel with nothing waiting succeeds and answers null.
    EXPECT_EQ(call(google.app, "cancel_google_drive_connect"), std::make_pair(true, app::Json(nullptr)));
    // Without a google_connect slot the cancel command answers this text; only the JSON is
    // compared.
    auto unwired = google.app;
    unwired.google_connect = nullptr;
    EXPECT_EQ(call(unwired, "cancel_google_drive_connect").second,
              app::Json("state not managed for field `gdriveOauth` on command `cancel_google_drive_connect`. You "
                        "must call `.manage()` before using this command"));
}

}  // namespace
}  // namespace quillbird::integrations::google
