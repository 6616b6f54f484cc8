/*
 * Tests the Drive picker. The unit checks cover the picker URL and the mapping from browser-flow
 * errors to app errors. The main checks run open_drive_picker against a fake app: the access token
 * comes from the store, or is renewed through the fake token endpoint when expired. A scripted
 * browser opener delivers deep links through handle_drive_picker_callback. While the browser is
 * open the main window is taken off always-on-top, and it is put back afterwards. The flow slot
 * must be free again after every ending. Further tests cover cancel, time-outs, a missing window
 * or picker state, and the dispatcher commands.
 */
#include "integrations/google/drive/picker.hpp"

#include "app/commands.hpp"
#include "google_fixture.hpp"
#include "integrations/google/drive/status_commands.hpp"
#include "oauth/query_param.hpp"
#include "settings/settings_store.hpp"
#include "support/promised_responder.hpp"
#include "support/run_to_end.hpp"

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::integrations::google::drive {

// Lets gtest print params as their JSON. Argument-dependent lookup finds it because it sits in
// DrivePickerParams' namespace.
void PrintTo(const DrivePickerParams& params, std::ostream* out)
{
    *out << to_json(params).dump();
}

namespace {

using namespace std::chrono_literals;
using browser_flow::BrowserFlowError;
using testing::Answer;

const AppError kCanceled = AppError::integration_message("Google Drive selection canceled.");
const AppError kTimedOut = AppError::integration_message("Google Drive picker timed out. Please try again.");
const AppError kAlreadyOpen = AppError::integration_message("Google Drive picker is already open.");
// The browser-not-opened error is an io error, not an integration error like the others.
const AppError kNoBrowser = AppError::io_message("Could not open your browser. Please try again.");

Result<DrivePickerParams> failed(AppError error)
{
    return std::unexpected(std::move(error));
}

// The "[LEVEL][target] text" form in which the capture records lines, for example "[WARN][<picker
// target>] ...".
std::string picker_line(std::string_view level, std::string_view text)
{
    return fmt::format("[{}][{}] {}", level, kPickerLogTarget, text);
}

std::string commands_line(std::string_view text)
{
    return fmt::format("[INFO][{}] {}", kCommandsLogTarget, text);
}

// A pair of the picker URL's fragment, read as the page's script reads it.
std::optional<std::string> fragment_param(const std::string& url, std::string_view key)
{
    // The fragment is re-read as a query by prefixing '?'. For "...#access_token=t&state=s" and
    // key "state" this gives "s"; a URL without '#' gives nullopt.
    const auto hash = url.find('#');
    return hash == std::string::npos ? std::nullopt : oauth::query_param("?" + url.substr(hash + 1), key);
}

TEST(BuildDrivePickerUrl, PutsTokenThenStateFormEncodedIntoTheFragment)
{
    // '-', '_', '*' and '.' pass through unchanged. In the second URL a space becomes '+', '+' '/'
    // '=' '&' '~' are percent-encoded, and 'é' becomes its two UTF-8 bytes.
    EXPECT_EQ(build_drive_picker_url("https://sign-in.example", "ya29.a-b_c*d", "AbC012"),
              "https://sign-in.example/desktop/drive-picker#access_token=ya29.a-b_c*d&state=AbC012");
    EXPECT_EQ(build_drive_picker_url("http://127.0.0.1:8080", "a b+c/d=e&f~é", "s t"),
              "http://127.0.0.1:8080/desktop/drive-picker#access_token=a+b%2Bc%2Fd%3De%26f%7E%C3%A9&state=s+t");
}

TEST(PickerErrorToAppError, GivesEachEndingItsText)
{
    EXPECT_EQ(picker_error_to_app_error(BrowserFlowError::already_open()), kAlreadyOpen);
    EXPECT_EQ(picker_error_to_app_error(BrowserFlowError::canceled()), kCanceled);
    EXPECT_EQ(picker_error_to_app_error(BrowserFlowError::timed_out()), kTimedOut);
    EXPECT_EQ(picker_error_to_app_error(BrowserFlowError::not_opened()), kNoBrowser);
    // A failed flow passes its text through unchanged, even when the text is empty.
    EXPECT_EQ(picker_error_to_app_error(BrowserFlowError::failed("Quota exceeded.")),
              AppError::integration_message("Quota exceeded."));
    EXPECT_EQ(picker_error_to_app_error(BrowserFlowError::failed("")), AppError::integration_message(""));
}

// A connected Google Drive, a main window the settings keep on top, and a browser the test scripts.
class DrivePickerTest : public GoogleFixture
{
protected:
    void SetUp() override
    {
        // The stored access token is "old-access" and still valid, so picks need no renewal unless
        // a test lets it expire.
        connect();
        fake.windows.add_window("main", true);
        ASSERT_TRUE(settings::save_settings(app, settings::Settings{.always_on_top = true}).has_value());
    }

    // The browser shows the page and comes back through the deep links `links(state)`, in order.
    void browser_returns(std::function<std::vector<std::string>(const std::string& state)> links)
    {
        // The links are built from the state captured when the browser opened, and each is
        // delivered in order inside the opener callback.
        browser_does([this, links = std::move(links)](const std::string&) {
            for (const auto& link : links(state_sent)) {
                deep_link(link);
            }
        });
    }

    void browser_does(std::function<void(const std::string& url)> act)
    {
        // Records the window's on-top flag and the URL's state before act runs, so act and the
        // later checks can use them. A URL without a state leaves state_sent empty.
        fake.opener.on_open = [this, act = std::move(act)](const std::string& url) {
            on_top_while_browsing = main_on_top();
            state_sent = fragment_param(url, "state").value_or("");
            act(url);
        };
    }

    // A link that is not a URI makes value() throw, so a malformed test link fails loudly.
    void deep_link(const std::string& link) { handle_drive_picker_callback(app, boost::urls::parse_uri(link).value()); }

    Result<DrivePickerParams> pick(std::chrono::milliseconds wait = 30s)
    {
        // wait is the time the flow waits for an answer, 30 s unless a test passes its own.
        return testing::run_to_end(open_drive_picker(app, fake.drive_picker, wait));
    }

    bool main_on_top() const { return fake.windows.window("main")->always_on_top; }

    bool slot_free() const { return browser_flow::begin_flow(fake.drive_picker).has_value(); }

    std::optional<bool> on_top_while_browsing;
    std::string state_sent;
};

std::string answer(const std::string& state, const std::string& rest)
{
    return "quillbird://drive-picker?state=" + state + "&" + rest;
}

TEST_F(DrivePickerTest, APickedFileIsReturnedAndTheWindowPutBack)
{
    browser_returns([](const std::string& state) {
        return std::vector{answer(state, "kind=picked&file_id=f-1&file_name=Form.pdf&parent_id=folder-9")};
    });

    EXPECT_EQ(pick(), (Result<DrivePickerParams>(DrivePickerParams{"f-1", "Form.pdf", "folder-9"})));

    const auto opened = fake.opener.opened();
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0], build_drive_picker_url(fake.endpoints.sign_in_base, "old-access", state_sent));
    // The state put in the URL is 32 characters long.
    EXPECT_EQ(state_sent.size(), 32U);
    // The window was off top while the browser was open and is back on top once the pick ends.
    EXPECT_EQ(on_top_while_browsing, false);
    EXPECT_TRUE(main_on_top());
    EXPECT_TRUE(slot_free());
    EXPECT_EQ(log.lines_of(kCommandsLogTarget),
              (std::vector<std::string>{commands_line("drive picker opened"),
                                        commands_line("drive picker picked filename=Form.pdf")}));
    EXPECT_EQ(log.lines_of(kPickerLogTarget),
              std::vector<std::string>{picker_line("INFO", "drive picker deep link received")});
    const auto lines = log.lines();
    // Neither the access token nor the state appears in any log line.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [this](const std::string& line) {
        return line.find("old-access") != std::string::npos || line.find(state_sent) != std::string::npos;
    }));
    EXPECT_TRUE(server.requests().empty());  // the stored token was still good
}

TEST_F(DrivePickerTest, EachAnswerOfThePageEndsThePickAsItSays)
{
    struct Row
    {
        std::string name;
        std::function<std::vector<std::string>(const std::string& state)> links;
        Result<DrivePickerParams> expected;
        std::vector<std::string> logged;
    };

    // Makes the links for a row that sends a single answer with the pick's state.
    const auto one = [](std::string rest) {
        return [rest](const std::string& state) {
            return std::vector{answer(state, rest)};
        };
    };
    const std::string mismatch =
        "[WARN][quillbird_desktop_lib::browser_flow] browser flow: CSRF token mismatch, dropping delivery";
    const std::vector<Row> rows = {
        {"an empty parent is the Drive root",
         one("kind=picked&file_id=f&file_name=a.pdf&parent_id="),
         DrivePickerParams{"f", "a.pdf", std::nullopt},
         {}},
        {"no parent is the Drive root",
         one("kind=picked&file_id=f&file_name=a.pdf"),
         DrivePickerParams{"f", "a.pdf", std::nullopt},
         {}},
        {"an empty file id is no file",
         one("kind=picked&file_id=&file_name=a.pdf"),
         failed(AppError::integration_message("Google Drive returned no file. Please try again.")),
         {}},
        {"a file id outside Drive's id form is no file",
         one("kind=picked&file_id=..%2Fabout&file_name=a.pdf"),
         failed(AppError::integration_message("Google Drive returned no file. Please try again.")),
         {}},
        {"a parent id outside Drive's id form is no file",
         one("kind=picked&file_id=f&file_name=a.pdf&parent_id=p%0Aq"),
         failed(AppError::integration_message("Google Drive returned no file. Please try again.")),
         {}},
        {"values are form-decoded and a repeated key counts once",
         one("kind=picked&file_id=f%2D1&file_id=f-2&file_name=My+form%2B1+%C3%A9.pdf&parent_id=p"),
         DrivePickerParams{"f-1", "My form+1 é.pdf", "p"},
         {}},
        {"no file id",
         one("kind=picked&file_name=a.pdf"),
         failed(AppError::integration_message("Google Drive returned no file. Please try again.")),
         {}},
        {"an empty file name",
         one("kind=picked&file_id=f&file_name="),
         failed(AppError::integration_message("Google Drive returned no file name. Please try again.")),
         {}},
        {"no file name",
         one("kind=picked&file_id=f"),
         failed(AppError::integration_message("Google Drive returned no file name. Please try again.")),
         {}},
        {"an error with its text",
         one("kind=error&message=Picker+quota+exceeded."),
         failed(AppError::integration_message("Picker quota exceeded.")),
         {}},
        {"an error without text",
         one("kind=error"),
         failed(AppError::integration_message("Google Drive picker failed. Please try again.")),
         {}},
        {"an error with an empty text", one("kind=error&message="), failed(AppError::integration_message("")), {}},
        {"canceled on the page", one("kind=canceled"), failed(kCanceled), {}},
        {"another pick's state is dropped and the pick goes on",
         [](const std::string& state) {
             // A state with an extra character, one missing its first character, and an empty one
             // are each dropped, and the fourth link with the right state ends the pick.
             return std::vector{answer(state + "x", "kind=canceled"),
                                answer(state.substr(1), "kind=canceled"),
                                answer("", "kind=canceled"),
                                answer(state, "kind=picked&file_id=f&file_name=a.pdf")};
         },
         DrivePickerParams{"f", "a.pdf", std::nullopt},
         {mismatch}},
        {"a state in another letter case is another state",
         [](const std::string& state) {
             std::string upper = state;
             // Changing only the letter case already fails the state match, so the cancel is
             // dropped and the pick times out.
             std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
             return std::vector{answer(upper, "kind=canceled")};
         },
         failed(kTimedOut),
         {mismatch}},
        {"no state",
         [](const std::string&) {
             // A link with no state is only warned about, and the pick times out.
             return std::vector<std::string>{"quillbird://drive-picker?kind=picked&file_id=f&file_name=a.pdf"};
         },
         failed(kTimedOut),
         {picker_line("WARN", "drive picker callback missing state parameter")}},
        {"unknown kinds leave the pick waiting",
         [](const std::string& state) {
             // A missing kind, "Picked" in the wrong case and an empty kind all leave the pick
             // waiting. The row checks that both listed warnings were logged.
             return std::vector{answer(state, "file_id=f&file_name=a.pdf"),
                                answer(state, "kind=Picked&file_id=f&file_name=a.pdf"),
                                answer(state, "kind=")};
         },
         failed(kTimedOut),
         {picker_line("WARN", "drive picker unknown kind="), picker_line("WARN", "drive picker unknown kind=Picked")}},
        {"an unknown kind, then a cancel",
         [](const std::string& state) {
             return std::vector{answer(state, "kind=chosen"), answer(state, "kind=canceled")};
         },
         failed(kCanceled),
         {picker_line("WARN", "drive picker unknown kind=chosen"),
          picker_line("INFO", "drive picker canceled from browser")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the opener's script for this row, and the log is cleared so only this row's
        // lines are checked.
        browser_returns(row.links);
        log.clear();

        // Every answer is in before the wait starts, so a short wait only ends the ones that change nothing.
        EXPECT_EQ(pick(30ms), row.expected);

        // Whatever the ending, the window comes back on top and the slot is freed.
        EXPECT_EQ(on_top_while_browsing, false);
        EXPECT_TRUE(main_on_top());
        EXPECT_TRUE(slot_free());
        for (const auto& line : row.logged) {
            EXPECT_TRUE(log.contains(line)) << line;
        }
    }
}

TEST_F(DrivePickerTest, ASecondPickWhileTheBrowserIsOpenIsRefusedAndTheFirstStillAnswered)
{
    std::optional<Result<DrivePickerParams>> second;
    browser_does([this, &second](const std::string&) {
        // This second pick starts inside the first one's opener callback while the first holds the
        // slot, so it is refused. The deep link then answers the first pick.
        second = pick(10ms);
        deep_link(answer(state_sent, "kind=picked&file_id=f&file_name=a.pdf"));
    });

    EXPECT_EQ(pick(), (Result<DrivePickerParams>(DrivePickerParams{"f", "a.pdf", std::nullopt})));
    EXPECT_EQ(second, failed(kAlreadyOpen));
    // The refused pick opened no browser.
    EXPECT_EQ(fake.opener.opened().size(), 1U);
}

TEST_F(DrivePickerTest, WithoutAGoogleConnectionNothingOpensAndALaterPickCanBegin)
{
    // With the store cleared there is no token, so the pick fails before the window or the browser
    // is touched.
    ASSERT_TRUE(clear_service_store(app, kStoreFile).has_value());

    const auto picked = pick();

    ASSERT_FALSE(picked.has_value());
    EXPECT_EQ(picked.error(), AppError::integration_message(std::string(kExpired)));
    EXPECT_TRUE(fake.opener.opened().empty());
    EXPECT_TRUE(main_on_top());
    EXPECT_TRUE(slot_free());
}

TEST_F(DrivePickerTest, ARefusedRenewalIsTheTokenErrorAndLeavesNothingPending)
{
    let_access_token_expire();
    // A 400 invalid_grant from the renewal becomes the expired-connection message, and the browser
    // never opens.
    script_token_endpoint({Answer::with_status(400, R"({"error":"invalid_grant"})")});

    const auto picked = pick();

    ASSERT_FALSE(picked.has_value());
    EXPECT_EQ(picked.error().message(), kExpired);
    EXPECT_TRUE(fake.opener.opened().empty());
    EXPECT_TRUE(slot_free());
}

TEST_F(DrivePickerTest, AnExpiredTokenIsRenewedBeforeThePageOpens)
{
    let_access_token_expire();
    script_token_endpoint({Answer::with_status(200, google_token_reply("new-access"))});
    browser_returns([](const std::string& state) { return std::vector{answer(state, "kind=canceled")}; });

    EXPECT_EQ(pick(), failed(kCanceled));

    ASSERT_EQ(fake.opener.opened().size(), 1U);
    // The renewed token, not the stored one, is what the page receives.
    EXPECT_EQ(fragment_param(fake.opener.opened()[0], "access_token"), "new-access");
}

TEST_F(DrivePickerTest, ACancelDuringTheTokenRenewalStillOpensTheBrowserThenEndsAtOnce)
{
    let_access_token_expire();
    auto renewal = Answer::with_status(200, google_token_reply("new-access"));
    // The cancel arrives while the renewal request is being served, before the browser is opened.
    renewal.on_request = [this] {
        cancel_drive_picker(*fake.drive_picker);
    };
    script_token_endpoint({renewal});

    // The full production wait: only the cancel already in the channel can end this quickly.
    EXPECT_EQ(pick(browser_flow::kAnswerWait), failed(kCanceled));
    EXPECT_EQ(fake.opener.opened().size(), 1U);
    EXPECT_TRUE(main_on_top());
}

TEST_F(DrivePickerTest, CancelFromTheAppEndsTheWaitingPick)
{
    // Cancels from inside the opener, so the flow is already waiting on its answer.
    browser_does([this](const std::string&) { cancel_drive_picker(*fake.drive_picker); });

    EXPECT_EQ(pick(browser_flow::kAnswerWait), failed(kCanceled));
    EXPECT_TRUE(main_on_top());
    EXPECT_TRUE(slot_free());
    EXPECT_TRUE(log.contains(commands_line("drive picker canceled by user")));
}

TEST_F(DrivePickerTest, CancelWithNothingPendingIsStillLogged)
{
    // A cancel with no flow pending logs one line and leaves the slot free.
    cancel_drive_picker(*fake.drive_picker);
    EXPECT_EQ(log.lines(), std::vector<std::string>{commands_line("drive picker canceled by user")});
    EXPECT_TRUE(slot_free());
}

TEST_F(DrivePickerTest, ALateAnswerAfterATimeOutIsDroppedSilently)
{
    browser_does([](const std::string&) {});

    EXPECT_EQ(pick(10ms), failed(kTimedOut));
    EXPECT_TRUE(main_on_top());
    log.clear();

    // A link arriving after the 10 ms time-out finds no flow, and nothing is logged under the
    // browser-flow target.
    deep_link(answer(state_sent, "kind=picked&file_id=f&file_name=a.pdf"));

    EXPECT_TRUE(log.lines_of(browser_flow::kLogTarget).empty());
    EXPECT_TRUE(slot_free());
}

TEST_F(DrivePickerTest, ABrowserThatWillNotStartEndsThePickAndFreesItsSlot)
{
    // The opener refuses to start, so the pick ends with the io error and still puts the window
    // back and frees the slot.
    fake.opener.refusing = true;

    EXPECT_EQ(pick(browser_flow::kAnswerWait), failed(kNoBrowser));
    EXPECT_TRUE(main_on_top());
    EXPECT_TRUE(slot_free());
}

TEST_F(DrivePickerTest, WithoutAMainWindowNothingOpens)
{
    fake.windows.destroy("main");

    // With no main window the pick fails with a state error before the browser opens.
    EXPECT_EQ(pick(), failed(AppError::state_message("Main window not found. Please restart the app.")));
    EXPECT_TRUE(fake.opener.opened().empty());
    EXPECT_TRUE(slot_free());
}

TEST_F(DrivePickerTest, ALinkWithoutAPickerStateIsOnlyLogged)
{
    // Removing the picker state from the handle leaves the deep link handler only a warning to
    // log.
    app.drive_picker.reset();

    deep_link("quillbird://drive-picker?state=s&kind=canceled");

    EXPECT_EQ(log.lines(),
              std::vector<std::string>{picker_line("WARN", "drive picker deep link arrived with no pending flow")});
}

TEST_F(DrivePickerTest, TheCommandsAnswerThroughTheDispatcher)
{
    const app::Dispatcher dispatcher(app::all_commands(), app);
    browser_returns([](const std::string& state) {
        return std::vector{answer(state, "kind=picked&file_id=f-1&file_name=Form.pdf&parent_id=")};
    });

    auto picked = std::make_shared<testing::PromisedResponder>();
    ASSERT_TRUE(dispatcher.dispatch("open_drive_picker", nlohmann::json::object(), picked));
    // The responder yields whether the command succeeded, and its JSON answer.
    const auto [picked_ok, file] = picked->wait();
    EXPECT_TRUE(picked_ok);
    // The answer uses camelCase keys, and an empty parent_id becomes null.
    EXPECT_EQ(file.dump(), R"({"fileId":"f-1","fileName":"Form.pdf","parentId":null})");

    auto canceled = std::make_shared<testing::PromisedResponder>();
    ASSERT_TRUE(dispatcher.dispatch("cancel_drive_picker", nlohmann::json::object(), canceled));
    // A cancel answers success with a null value.
    EXPECT_EQ(canceled->wait(), std::make_pair(true, app::Json(nullptr)));
}

TEST_F(DrivePickerTest, TheCommandsRefuseAHandleWithoutThePickerState)
{
    // Without the picker state, both commands answer failure with a message naming the field
    // flowState and the command.
    app.drive_picker.reset();
    const app::Dispatcher dispatcher(app::all_commands(), app);
    for (const std::string command : {"open_drive_picker", "cancel_drive_picker"}) {
        SCOPED_TRACE(command);
        auto responder = std::make_shared<testing::PromisedResponder>();
        ASSERT_TRUE(dispatcher.dispatch(command, nlohmann::json::object(), responder));
        EXPECT_EQ(responder->wait(),
                  std::make_pair(false,
                                 app::Json("state not managed for field `flowState` on command `" + command
                                           + "`. You must call `.manage()` before using this command")));
    }
    EXPECT_TRUE(fake.opener.opened().empty());
}

}  // namespace
}  // namespace quillbird::integrations::google::drive
