/*
 * Tests for the browser sign-in: building the authorize URL, turning browser-flow endings into
 * AppError, and whole start_oauth_flow runs. The fixture scripts the browser through the fake
 * opener. When the page is opened, it records whether the main window was still on top and which
 * state was sent, then delivers a deep link through handle_auth_callback. A complete run trades
 * the code and PKCE verifier at the token endpoint, stores the tokens, puts the window back on top
 * and frees the flow slot. Each failing run is checked for its message, for the restored window
 * and for the freed slot, including cancel, time-out, a second sign-in and a browser program that
 * fails.
 */
#include "auth/sign_in_flow.hpp"

#include "auth/auth_status.hpp"
#include "auth/callback.hpp"
#include "oauth/linux_opener.hpp"
#include "oauth/pkce.hpp"
#include "oauth/query_param.hpp"
#include "settings/settings_store.hpp"
#include "sign_in_fixture.hpp"
#include "support/run_to_end.hpp"

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillbird::auth {
namespace {

using namespace std::chrono_literals;
using testing::Answer;

// The message for a callback that carries an error parameter, whatever its value.
constexpr auto kDenied = "You denied access. To continue, sign in and click Allow Access.";

TEST(BuildAuthorizeUrl, PutsTheSevenPairsInOrderFormEncoded)
{
    // The challenge is only copied into the URL, so any verifier will do here.
    const std::string challenge = oauth::pkce_challenge("verifier");
    const std::string state = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";

    // In the expected URL the redirect URI is percent-encoded and the spaces in the scope become
    // +.
    const auto url = build_authorize_url("https://sign-in.example", challenge, state);

    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url,
              "https://sign-in.example/desktop/authorize?client_id=quillbird-desktop"
              "&redirect_uri=quillbird%3A%2F%2Fcallback&response_type=code&code_challenge="
                  + challenge + "&code_challenge_method=S256&scope=sessions+profiles+forms&state=" + state);
}

TEST(BuildAuthorizeUrl, AnUnusableBaseIsAnAuthError)
{
    // A base that does not parse as a URL gives a generic auth error instead of a malformed link.
    const auto url = build_authorize_url("not a url", "challenge", "state");
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error(), AppError::auth_message("Something went wrong. Please try again."));
}

TEST(AuthFlowErrorToAppError, GivesEachEndingItsText)
{
    using browser_flow::BrowserFlowError;
    // Only a browser that could not be opened becomes an I/O error. The other endings are auth
    // errors, and failed passes its own text through.
    EXPECT_EQ(auth_flow_error_to_app_error(BrowserFlowError::not_opened()),
              AppError::io_message("Could not open your browser. Please try again."));
    EXPECT_EQ(auth_flow_error_to_app_error(BrowserFlowError::already_open()),
              AppError::auth_message("Sign in is already in progress."));
    EXPECT_EQ(auth_flow_error_to_app_error(BrowserFlowError::canceled()), AppError::auth_message("Sign in canceled."));
    EXPECT_EQ(auth_flow_error_to_app_error(BrowserFlowError::timed_out()),
              AppError::auth_message("Sign in timed out. Please try again."));
    EXPECT_EQ(auth_flow_error_to_app_error(BrowserFlowError::failed("Missing code in callback.")),
              AppError::auth_message("Missing code in callback."));
}

// A main window that the settings keep on top, a sign-in site, and a browser the test scripts.
class SignInFlowTest : public SignInFixture
{
protected:
    void SetUp() override
    {
        // The window starts on top and the settings ask for it, so a test can see it lowered
        // during the browser step and restored afterwards.
        fake.windows.add_window("main", true);
        ASSERT_TRUE(settings::save_settings(app, settings::Settings{.always_on_top = true}).has_value());
    }

    // The browser follows the page and comes back through the deep link `link(state)`.
    void browser_returns(std::function<std::string(const std::string& state)> link)
    {
        // The link is delivered from inside the open call, with the state read from the opened
        // URL, so it belongs to the flow that opened the page.
        fake.opener.on_open = [this, link = std::move(link)](const std::string& url) {
            note_browser_in_front(url);
            deep_link(link(*oauth::query_param(url, "state")));
        };
    }

    void browser_does(std::function<void(const std::string& url)> act)
    {
        fake.opener.on_open = [this, act = std::move(act)](const std::string& url) {
            note_browser_in_front(url);
            act(url);
        };
    }

    void deep_link(const std::string& link) { handle_auth_callback(app, boost::urls::parse_uri(link).value()); }

    // The 5 s default is the wait for the answer. Failing rows pass much shorter waits, so a
    // missing answer soon ends as a time-out.
    Result<void> sign_in_waiting(std::chrono::milliseconds wait = 5s)
    {
        return testing::run_to_end(start_oauth_flow(app, fake.sign_in_flow, wait));
    }

    bool main_on_top() const { return fake.windows.window("main")->always_on_top; }

    // A successful begin_flow shows that no flow still holds the slot.
    bool slot_free() const { return browser_flow::begin_flow(fake.sign_in_flow).has_value(); }

    std::optional<bool> on_top_while_browsing;
    std::string state_sent;

private:
    void note_browser_in_front(const std::string& url)
    {
        on_top_while_browsing = main_on_top();
        // Stores an empty string when the page had no state, so the size check fails instead of
        // throwing.
        state_sent = oauth::query_param(url, "state").value_or("");
    }
};

std::string with_code(const std::string& state)
{
    // State comes first and code second here; another row puts the code last, so the order of the
    // pairs does not matter to the callback.
    return "quillbird://callback?state=" + state + "&code=code-42";
}

TEST_F(SignInFlowTest, ACompleteSignInStoresTheTokensAndPutsTheWindowBack)
{
    script_token_endpoint({reply("new-access", "new-refresh")});
    browser_returns(with_code);

    ASSERT_TRUE(sign_in_waiting().has_value());

    const auto opened = fake.opener.opened();
    ASSERT_EQ(opened.size(), 1U);
    // The page must be on the fixture's server, with the client id as the first pair.
    EXPECT_TRUE(opened[0].starts_with(server.url("/desktop/authorize?client_id=quillbird-desktop&")));
    // The window was lowered while the browser was in front, and main_on_top below shows that it
    // was restored.
    EXPECT_EQ(on_top_while_browsing, false);
    EXPECT_TRUE(main_on_top());
    EXPECT_EQ(stored(kAccessTokenKey), "new-access");
    EXPECT_EQ(stored(kRefreshTokenKey), "new-refresh");

    const auto requests = token_requests();
    ASSERT_EQ(requests.size(), 1U);
    // Prefixing "?" lets query_param read the form-encoded body as if it were a query string.
    const auto verifier = oauth::query_param("?" + requests[0].body, "code_verifier");
    ASSERT_TRUE(verifier.has_value());
    // The verifier has 96 characters, and the body holds exactly these four pairs in this order.
    EXPECT_EQ(verifier->size(), 96U);
    EXPECT_EQ(requests[0].body,
              "grant_type=authorization_code&code=code-42&redirect_uri=quillbird%3A%2F%2Fcallback"
              "&code_verifier="
                  + *verifier);
    // The page got the challenge of the very verifier that was traded in.
    EXPECT_EQ(oauth::query_param(opened[0], "code_challenge"), oauth::pkce_challenge(*verifier));
    // The state sent has 32 characters.
    EXPECT_EQ(state_sent.size(), 32U);

    EXPECT_EQ(lines_of(kCommandsLogTarget),
              (std::vector<std::string>{"[INFO][quillbird_desktop_lib::auth::commands] oauth flow started",
                                        "[INFO][quillbird_desktop_lib::auth::commands] oauth flow completed, "
                                        "tokens stored"}));
    EXPECT_EQ(lines_of(kCallbackLogTarget),
              std::vector<std::string>{"[INFO][quillbird_desktop_lib::auth::callback] deep link callback received"});
    // None of the code, the verifier, the state or either token may appear in any log line.
    EXPECT_TRUE(logs_none_of({"code-42", *verifier, state_sent, "new-access", "new-refresh"}));
    EXPECT_TRUE(fake.events.emitted().empty());
    EXPECT_TRUE(slot_free());
}

TEST_F(SignInFlowTest, ASignInThatEndsWithoutTokensSaysWhyAndPutsTheWindowBack)
{
    struct Row
    {
        std::string name;
        std::function<std::string(const std::string& state)> link;
        Answer token_answer;
        AppError expected;
        std::vector<std::string> callback_warnings;
    };

    const AppError timed_out = AppError::auth_message("Sign in timed out. Please try again.");
    const AppError rejected = AppError::auth_message("Sign in failed. Please try again.");
    const std::string missing_state = "[WARN][quillbird_desktop_lib::auth::callback] oauth callback missing state "
                                      "parameter";
    // In these rows an error parameter wins over a code, even when the error is empty. A link
    // without state, or with another flow's state, is dropped, so the wait runs out. Token
    // endpoint errors, and replies without a refresh token or with another token type, all end as
    // "Sign in failed".
    const std::vector<Row> rows = {
        {"page refused",
         [](const std::string& s) { return "quillbird://callback?state=" + s + "&error=access_denied"; },
         reply("a", "r"),
         AppError::auth_message(kDenied),
         {}},
        {"refusal with an empty value and a code",
         [](const std::string& s) { return "quillbird://callback?error=&state=" + s + "&code=code-42"; },
         reply("a", "r"),
         AppError::auth_message(kDenied),
         {}},
        {"no code",
         [](const std::string& s) { return "quillbird://callback?state=" + s; },
         reply("a", "r"),
         AppError::auth_message("Missing code in callback."),
         {}},
        {"no state",
         [](const std::string&) { return std::string("quillbird://callback?code=code-42"); },
         reply("a", "r"),
         timed_out,
         {missing_state}},
        {"refusal without state",
         [](const std::string&) { return std::string("quillbird://callback?error=denied"); },
         reply("a", "r"),
         timed_out,
         {missing_state}},
        {"the state of another sign-in",
         [](const std::string& s) { return with_code(s + "x"); },
         reply("a", "r"),
         timed_out,
         {}},
        {"token endpoint answers 400", with_code, Answer::with_status(400), rejected, {}},
        {"token endpoint answers 500", with_code, Answer::with_status(500), rejected, {}},
        {"reply without a refresh token",
         with_code,
         Answer::with_status(200, R"({"access_token":"a","expires_in":60,"token_type":"bearer"})"),
         rejected,
         {}},
        {"reply with another token type",
         with_code,
         Answer::with_status(200, token_reply("a", "r", 60, "mac")),
         rejected,
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        script_token_endpoint({row.token_answer});
        browser_returns(row.link);
        log.clear();

        // 30 ms is enough for the rows that end on their own, and it keeps the time-out rows
        // short.
        const auto signed_in = sign_in_waiting(30ms);

        ASSERT_FALSE(signed_in.has_value());
        EXPECT_EQ(signed_in.error(), row.expected);
        EXPECT_EQ(on_top_while_browsing, false);
        EXPECT_TRUE(main_on_top());
        // The fixture never signed in, so a failed run must leave no refresh token behind.
        EXPECT_FALSE(stored(kRefreshTokenKey).has_value());
        for (const auto& warning : row.callback_warnings) {
            EXPECT_TRUE(log.contains(warning)) << warning;
        }
        EXPECT_TRUE(slot_free());
    }
    EXPECT_TRUE(fake.events.emitted().empty());
}

TEST_F(SignInFlowTest, AnotherSignInsStateIsLoggedAsAMismatch)
{
    // Dropping the first character of the real state makes it a mismatch, which the browser flow
    // logs and drops; with no other link, the 10 ms wait times out.
    browser_returns([](const std::string& s) { return with_code(s.substr(1)); });
    EXPECT_FALSE(sign_in_waiting(10ms).has_value());
    EXPECT_TRUE(log.contains(
        "[WARN][quillbird_desktop_lib::browser_flow] browser flow: CSRF token mismatch, dropping delivery"));
}

TEST_F(SignInFlowTest, NoAnswerFromTheTokenEndpointAsksToCheckTheConnection)
{
    script_token_endpoint({no_answer()});
    browser_returns(with_code);

    const auto signed_in = sign_in_waiting();

    ASSERT_FALSE(signed_in.has_value());
    EXPECT_EQ(signed_in.error().kind(), ErrorKind::Auth);
    EXPECT_EQ(signed_in.error().message(), "Sign in failed. Please check your internet connection and try again.");
    // No answer gets its own message about the connection, and the error carries a diagnostic
    // besides the user text.
    EXPECT_TRUE(signed_in.error().diagnostic().has_value());
    EXPECT_TRUE(main_on_top());
}

TEST_F(SignInFlowTest, AnEmptyCodeIsHandedToTheTokenEndpoint)
{
    script_token_endpoint({reply("new-access", "new-refresh")});
    // An empty code is not treated as missing: it is passed on and the sign-in completes.
    browser_returns([](const std::string& s) { return "quillbird://callback?state=" + s + "&code="; });

    ASSERT_TRUE(sign_in_waiting().has_value());
    ASSERT_EQ(token_requests().size(), 1U);
    EXPECT_TRUE(token_requests()[0].body.starts_with("grant_type=authorization_code&code=&redirect_uri="));
}

TEST_F(SignInFlowTest, ASecondSignInWhileTheBrowserIsOpenIsRefusedAtOnce)
{
    script_token_endpoint({reply("new-access", "new-refresh")});
    std::optional<Result<void>> second;
    browser_does([this, &second](const std::string& url) {
        // Runs while the first flow holds the slot: the second call is refused at once without
        // opening a page, and then the first flow completes.
        second = sign_in_waiting(10ms);
        deep_link(with_code(*oauth::query_param(url, "state")));
    });

    EXPECT_TRUE(sign_in_waiting().has_value());

    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, Result<void>(std::unexpected(AppError::auth_message("Sign in is already in progress."))));
    EXPECT_EQ(fake.opener.opened().size(), 1U);
}

TEST_F(SignInFlowTest, CancelEndsTheWaitingSignIn)
{
    // A cancel from inside the open call ends the waiting flow before any request reaches the
    // token endpoint.
    browser_does([this](const std::string&) { cancel_oauth_flow(*fake.sign_in_flow); });

    EXPECT_EQ(sign_in_waiting(), Result<void>(std::unexpected(AppError::auth_message("Sign in canceled."))));
    EXPECT_TRUE(main_on_top());
    EXPECT_TRUE(token_requests().empty());
    EXPECT_TRUE(log.contains("[INFO][quillbird_desktop_lib::auth::commands] oauth flow canceled by user"));
}

TEST_F(SignInFlowTest, CancelFromAnotherThreadWakesTheWaiter)
{
    // The other thread cancels only after the page is opened, so the 30 s wait has to end through
    // the cancel, not a time-out.
    std::latch browser_open(1);
    browser_does([&browser_open](const std::string&) { browser_open.count_down(); });
    std::thread sign_in_screen([&] {
        browser_open.wait();
        cancel_oauth_flow(*fake.sign_in_flow);
    });

    const auto signed_in = sign_in_waiting(30s);
    sign_in_screen.join();

    EXPECT_EQ(signed_in, Result<void>(std::unexpected(AppError::auth_message("Sign in canceled."))));
}

TEST_F(SignInFlowTest, CancelAfterTheAnswerCameDoesNotStopTheSignIn)
{
    script_token_endpoint({reply("new-access", "new-refresh")});
    browser_does([this](const std::string& url) {
        // The link is delivered before the cancel, so the flow already has its answer and still
        // completes.
        deep_link(with_code(*oauth::query_param(url, "state")));
        cancel_oauth_flow(*fake.sign_in_flow);
    });

    EXPECT_TRUE(sign_in_waiting().has_value());
    EXPECT_EQ(stored(kAccessTokenKey), "new-access");
}

TEST_F(SignInFlowTest, CancelWithNothingPendingIsStillLogged)
{
    // With no flow running, cancel still logs its line and leaves the slot free.
    cancel_oauth_flow(*fake.sign_in_flow);
    EXPECT_EQ(lines_of(kCommandsLogTarget),
              std::vector<std::string>{"[INFO][quillbird_desktop_lib::auth::commands] oauth flow canceled by user"});
    EXPECT_TRUE(slot_free());
}

TEST_F(SignInFlowTest, ALateAnswerAfterATimeOutIsDroppedSilently)
{
    std::string old_state;
    // This browser never answers; it only keeps the state so the test can send it late.
    browser_does([&old_state](const std::string& url) { old_state = *oauth::query_param(url, "state"); });

    EXPECT_EQ(sign_in_waiting(10ms),
              Result<void>(std::unexpected(AppError::auth_message("Sign in timed out. Please try again."))));
    EXPECT_TRUE(main_on_top());
    log.clear();

    // After the time-out, the old state belongs to no flow: the browser flow logs nothing and no
    // token request is made.
    deep_link(with_code(old_state));

    EXPECT_EQ(lines_of(browser_flow::kLogTarget), std::vector<std::string>{});
    EXPECT_TRUE(token_requests().empty());
    EXPECT_TRUE(slot_free());
}

TEST_F(SignInFlowTest, ABrowserThatWillNotStartEndsTheSignInAndFreesItsSlot)
{
    // The opener reports failure, so the sign-in ends with the I/O error and the window is
    // restored.
    fake.opener.refusing = true;

    const auto signed_in = sign_in_waiting();

    EXPECT_EQ(signed_in,
              Result<void>(std::unexpected(AppError::io_message("Could not open your browser. Please try again."))));
    EXPECT_TRUE(main_on_top());
    EXPECT_TRUE(slot_free());
}

// No working browser: the started program exits with a failure instead of showing the page. The sign-in ends
// with the opener's report, long before its wait for the answer would.
TEST_F(SignInFlowTest, ABrowserThatExitsWithAFailureEndsTheSignInAtOnce)
{
    // Writes an executable shell script into the fake app's temp folder and returns its path.
    const auto script = [this](const std::string& name, const std::string& body) {
        const auto path = fake.temp.write(name, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0700);
        return path.string();
    };
    const auto browser = script("browser.sh", "exit 4");
    const auto xdg_open = script("xdg-open.sh", "exit 3");
    // The environment lookup gives the browser script only for BROWSER, and xdg_open is the other
    // script. Both exit with a failure code, so whichever one the opener runs, opening fails.
    oauth::LinuxOpener opener(
        [&browser](std::string_view name) { return name == "BROWSER" ? std::optional(browser) : std::nullopt; },
        xdg_open,
        std::chrono::hours(1));
    const app::AppHandle handle = fake.handle({.opener = &opener});

    // This uses the real answer wait, kAnswerWait, so the test only ends quickly if the opener's
    // failure ends the flow.
    const auto signed_in = testing::run_to_end(start_oauth_flow(handle, fake.sign_in_flow, browser_flow::kAnswerWait));

    EXPECT_EQ(signed_in,
              Result<void>(std::unexpected(AppError::io_message("Could not open your browser. Please try again."))));
    EXPECT_TRUE(main_on_top());
    EXPECT_TRUE(slot_free());
    EXPECT_TRUE(token_requests().empty());
}

TEST(SignInFlowWindows, WithoutAMainWindowNothingOpens)
{
    testing::FakeApp fake;
    // No window is added, so the flow stops before opening a page and leaves the slot free.
    const auto signed_in = testing::run_to_end(start_oauth_flow(fake.handle(), fake.sign_in_flow, 10ms));

    EXPECT_EQ(signed_in,
              Result<void>(std::unexpected(AppError::state_message("Main window not found. Please restart the app."))));
    EXPECT_TRUE(fake.opener.opened().empty());
    EXPECT_TRUE(browser_flow::begin_flow(fake.sign_in_flow).has_value());
}

TEST(SignInCallback, WithoutASignInStateTheLinkIsOnlyLogged)
{
    testing::FakeApp fake;
    auto app = fake.handle();
    app.sign_in_flow.reset();
    testing::LogCapture log;

    // With no flow state, the callback only logs that it was received, and nothing is delivered.
    handle_auth_callback(app, boost::urls::parse_uri("quillbird://callback?state=s&code=c").value());

    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[INFO][quillbird_desktop_lib::auth::callback] deep link callback received"});
}

}  // namespace
}  // namespace quillbird::auth
