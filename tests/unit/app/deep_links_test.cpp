/*
 * Checks the deep-link path from raw text to handler. parse_link repairs a link's text and
 * deep_link_of_launch picks a link out of launch arguments. DeepLinks holds links and forwards
 * them as JSON list payloads, and route_deep_links sends each link in a payload to the handler for
 * its host. SecondLaunchQueue takes the arguments and working folder of a later start of the
 * program: it rebuilds the main window, accepts a PDF or routes a link, and waits behind any open
 * question. The table tests run each row through one call and compare what the handlers recorded
 * and the exact log lines captured.
 */
#include "app/deep_links.hpp"

#include "app/second_launch.hpp"
#include "oauth/query_param.hpp"
#include "settings/commands.hpp"
#include "settings/settings_store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

namespace quillbird::app {
namespace {

using testing::FakeApp;
using testing::LogCapture;

// Records which handler got which link.
struct RoutedLinks
{
    // One entry per routed link: the handler's label, a space, then the link's buffer as the
    // handler received it. Entries stay in arrival order, so rows can compare whole lists.
    std::vector<std::string> seen;

    DeepLinkHandlers handlers()
    {
        // record builds a handler bound to one label. The inner lambda copies the label so each
        // handler keeps its own, and captures this so all three write into the same seen list. The
        // returned handlers therefore need their RoutedLinks to stay alive while they are used.
        const auto record = [this](std::string name) {
            return [this, name](const AppHandle&, const boost::urls::url_view& url) {
                seen.push_back(name + " " + std::string(url.buffer()));
            };
        };
        // The drive-picker host is recorded as "picker", so an expected entry shows which handler
        // ran rather than echoing the host.
        return {.callback = record("callback"), .drive_open = record("drive-open"), .drive_picker = record("picker")};
    }
};

TEST(RouteDeepLinks, SendsEachLinkToItsHostsHandler)
{
    struct Row
    {
        const char* name;
        std::string payload;
        std::vector<std::string> routed;
        std::vector<std::string> log;
    };

    // Each row gives a payload, the handler entries expected in order and the exact log lines. An
    // unknown or missing host logs a warning without undoing links routed before it. Host matching
    // is case-sensitive and scheme matching is not. Links on other schemes are skipped without a
    // log line. A payload that is not a JSON list, has text after the list, or holds one
    // unparseable link routes nothing. Links reach handlers already repaired by parse_link, e.g.
    // "a b" arrives as "a%20b".
    const Row rows[] = {
        {"empty list", "[]", {}, {}},
        {"sign-in callback",
         R"(["quillbird://callback?code=c&state=s"])",
         {"callback quillbird://callback?code=c&state=s"},
         {}},
        {"drive hosts",
         R"(["quillbird://drive-open?state=x", "quillbird://drive-picker?state=y"])",
         {"drive-open quillbird://drive-open?state=x", "picker quillbird://drive-picker?state=y"},
         {}},
        {"callback then unknown host",
         R"(["quillbird://callback?code=c", "quillbird://elsewhere/x"])",
         {"callback quillbird://callback?code=c"},
         {R"([WARN][quillbird_desktop_lib] unknown deep link host: Some("elsewhere"))"}},
        {"no host", R"(["quillbird:callback"])", {}, {"[WARN][quillbird_desktop_lib] unknown deep link host: None"}},
        {"host case matters",
         R"(["quillbird://Callback?code=c"])",
         {},
         {R"([WARN][quillbird_desktop_lib] unknown deep link host: Some("Callback"))"}},
        {"scheme case does not", R"(["QUILLBIRD://callback?code=c"])", {"callback QUILLBIRD://callback?code=c"}, {}},
        {"other scheme skipped", R"(["https://quillbird.app/callback"])", {}, {}},
        {"not json", "quillbird://callback", {}, {}},
        {"not a list", R"({"url": "quillbird://callback"})", {}, {}},
        {"an invalid url drops all", R"(["quillbird://callback", "not a url"])", {}, {}},
        {"characters a browser encodes",
         R"(["quillbird://callback?code=a b&state=s|t", "quillbird://drive-picker?name=Tax form^1.pdf#x y"])",
         {"callback quillbird://callback?code=a%20b&state=s%7Ct",
          "picker quillbird://drive-picker?name=Tax%20form%5E1.pdf#x%20y"},
         {}},
        {"garbage after the list", R"(["quillbird://callback"] x)", {}, {}},
    };
    // One FakeApp serves every row, but RoutedLinks and LogCapture are made fresh inside the loop,
    // so each row's expectations see only its own routing and log output.
    FakeApp fake;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RoutedLinks links;
        LogCapture log;
        route_deep_links(fake.handle(), row.payload, links.handlers());
        EXPECT_EQ(links.seen, row.routed);
        EXPECT_EQ(log.lines(), row.log);
    }
}

TEST(ParseLink, EncodesWhatABrowserWouldAndKeepsTheRestStrict)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::optional<std::string> parsed;
    };

    // The rows cover what parse_link repairs and what it refuses. Characters outside the URI
    // grammar in the path, query or fragment become %XX of their bytes (space %20, pipe %7C, caret
    // %5E). Valid escapes stay, but a percent without two hex digits becomes %25, so "%2" turns
    // into "%252". Blanks and controls around the link are cut and inner tabs, CR and LF dropped.
    // A second "#" is encoded as %23, while "?" inside the query is kept. A bad character in the
    // scheme or host gives nullopt rather than being encoded.
    const Row rows[] = {
        {"plain", "quillbird://callback?code=c&state=s", "quillbird://callback?code=c&state=s"},
        {"space, pipe and caret in the query",
         "quillbird://drive-picker?state=s&name=Tax form|2024^final.pdf",
         "quillbird://drive-picker?state=s&name=Tax%20form%7C2024%5Efinal.pdf"},
        {"quote, angle brackets, backtick, braces, backslash",
         R"(quillbird://drive-picker?name="a"<b>`c`{d}\e)",
         "quillbird://drive-picker?name=%22a%22%3Cb%3E%60c%60%7Bd%7D%5Ce"},
        {"non-ASCII as UTF-8 bytes",
         "quillbird://drive-picker?name=\xC3\x9C"
         "bersicht.pdf",
         "quillbird://drive-picker?name=%C3%9Cbersicht.pdf"},
        {"controls inside",
         "quillbird://drive-picker?name=a\x01"
         "b\x7F",
         "quillbird://drive-picker?name=a%01b%7F"},
        {"surrounding controls and spaces cut",
         " \x01\tquillbird://callback?code=c \n\x1F",
         "quillbird://callback?code=c"},
        {"tabs and line breaks inside dropped", "quillbird://call\tback?co\r\nde=c", "quillbird://callback?code=c"},
        {"escapes kept, a stray percent encoded",
         "quillbird://drive-picker?name=100%.pdf&x=%20%2",
         "quillbird://drive-picker?name=100%25.pdf&x=%20%252"},
        {"path", "quillbird://drive-open/a b|c", "quillbird://drive-open/a%20b%7Cc"},
        {"fragment",
         "quillbird://drive-picker?state=s#token=a b#c",
         "quillbird://drive-picker?state=s#token=a%20b%23c"},
        {"question mark inside the query", "quillbird://callback?next=/a?b", "quillbird://callback?next=/a?b"},
        {"no authority", "quillbird:callback?x=a b", "quillbird:callback?x=a%20b"},
        {"a space in the host", "quillbird://call back?code=c", std::nullopt},
        {"a pipe in the host", "quillbird://call|back", std::nullopt},
        {"a space in the scheme", "quill bird://callback", std::nullopt},
        {"a scheme starting with a digit", "1quillbird://callback", std::nullopt},
        {"no scheme", "not a url", std::nullopt},
        {"only blanks", " \t ", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parse_link(row.text);
        // The buffer is compared as an optional string, so a failed parse meets a nullopt row as
        // equal and a success compares by text.
        EXPECT_EQ(parsed ? std::optional<std::string>(parsed->buffer()) : std::nullopt, row.parsed);
    }
}

TEST(ParseLink, QueryValuesDecodeToWhatWasSent)
{
    // A round trip: each name holds characters parse_link must encode (pipe, caret, quotes, angle
    // brackets, a bare percent, non-ASCII bytes). Decoding the name parameter with
    // oauth::query_param must return the same bytes, so the encoding loses nothing and never
    // encodes twice.
    for (const std::string name : {"Tax form|2024^final.pdf",
                                   "a\"b\"<c>.pdf",
                                   "100% sure.pdf",
                                   "\xC3\x9C"
                                   "bersicht.pdf"}) {
        SCOPED_TRACE(name);
        const auto parsed = parse_link("quillbird://drive-picker?state=s&name=" + name);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(oauth::query_param(parsed->buffer(), "name"), name);
    }
}

TEST(DeepLinkOfLaunch, TakesOnlyALoneLinkOnOurScheme)
{
    const std::vector<std::string> schemes = {"quillbird"};
    const auto link = [&schemes](std::vector<std::string> args) {
        return deep_link_of_launch(args, schemes);
    };
    // Only a single argument after the program name, on a listed scheme compared without regard to
    // case, is taken. A second argument, another scheme or a file path gives nullopt. The result
    // is parse_link's text, so the last case comes back trimmed and encoded.
    EXPECT_EQ(link({"app", "quillbird://callback?code=1"}), "quillbird://callback?code=1");
    EXPECT_EQ(link({"app", "QuillBird://callback"}), "QuillBird://callback");
    EXPECT_EQ(link({"app"}), std::nullopt);
    EXPECT_EQ(link({"app", "quillbird://callback", "form.pdf"}), std::nullopt);
    EXPECT_EQ(link({"app", "https://quillbird.app"}), std::nullopt);
    EXPECT_EQ(link({"app", "/home/u/form.pdf"}), std::nullopt);
    EXPECT_EQ(link({"app", "C:\\Users\\u\\form.pdf"}), std::nullopt);
    EXPECT_EQ(link({"app", " quillbird://callback?code=a b|c "}), "quillbird://callback?code=a%20b%7Cc");
}

TEST(DeepLinks, HoldsTheFirstLaunchsLinkUntilSomeoneListens)
{
    // A link from the first launch arrives before anyone subscribes. subscribe replays it at once
    // as a one-element JSON list and current() still reports it. A later launch with a subscriber
    // present is delivered directly, making two payloads.
    DeepLinks links({"quillbird"});
    const std::vector<std::string> launch = {"app", "quillbird://callback?code=1"};
    links.handle_launch(launch);
    std::vector<std::string> payloads;
    links.subscribe([&payloads](const std::string& payload) { payloads.push_back(payload); });
    EXPECT_EQ(payloads, std::vector<std::string>{R"(["quillbird://callback?code=1"])"});
    EXPECT_EQ(links.current(), "quillbird://callback?code=1");

    links.handle_launch(std::vector<std::string>{"app", "quillbird://drive-open"});
    EXPECT_EQ(payloads.size(), 2u);
}

class SecondLaunchTest : public ::testing::Test
{
protected:
    // Hands SecondLaunchQueue the arguments and working folder of a later start, as the second
    // instance would pass them on.
    void launch(std::vector<std::string> args, std::string cwd) { launches.take({std::move(args), std::move(cwd)}); }

    FakeApp fake;
    DeepLinks links{{"quillbird"}};
    SecondLaunchQueue launches{fake.handle(), links};
    std::vector<std::string> payloads;
    std::vector<bool> main_window_at_link;  // whether the main window stood when each link was routed
    LogCapture log;

    void SetUp() override
    {
        // The subscriber records has_window at the moment each payload is delivered. A test can
        // then tell whether the queue rebuilt the main window before handing a link over.
        links.subscribe([this](const std::string& payload) {
            payloads.push_back(payload);
            main_window_at_link.push_back(fake.windows.has_window("main"));
        });
        fake.windows.add_window("main");
    }
};

TEST_F(SecondLaunchTest, ARelativePdfIsTakenFromTheLaunchsWorkingFolder)
{
    fake.temp.write("forms/form.pdf", "%PDF-1.7");
    // Only the first argument after the program name is taken. "forms/form.pdf" is relative and is
    // resolved against the given working folder, and the single emitted event shows other.pdf was
    // not loaded.
    launch({"app", "forms/form.pdf", "other.pdf"}, fake.temp.path().string());
    const auto expected = (fake.temp.path() / "forms/form.pdf").string();
    EXPECT_EQ(fake.state.require_current_pdf_path(), expected);
    ASSERT_EQ(fake.events.emitted().size(), 1u);
    EXPECT_EQ(fake.events.emitted().front().name, "pdf-changed");
    EXPECT_EQ(fake.windows.focused(), "main");
    EXPECT_TRUE(log.contains("[INFO][quillbird_desktop_lib::pdf_intake] pdf accepted: filename=form.pdf "
                             "source=single-instance"));
    EXPECT_TRUE(payloads.empty());
}

TEST_F(SecondLaunchTest, ALinkIsRoutedAndAlsoRefusedAsAPdf)
{
    // A link argument goes down both paths. It is routed as a payload, and PDF intake also tries
    // it as a file, fails because no such file exists, logs a warning and emits no event.
    launch({"app", "quillbird://callback?code=1&state=s"}, "/");
    EXPECT_EQ(payloads, std::vector<std::string>{R"(["quillbird://callback?code=1&state=s"])"});
    EXPECT_TRUE(log.contains("[WARN][quillbird_desktop_lib] failed to accept pdf from second instance: "
                             "The selected file does not exist."));
    EXPECT_TRUE(fake.events.emitted().empty());
}

TEST_F(SecondLaunchTest, ALinkWithCharactersOutsideTheUriGrammarIsStillRouted)
{
    // Spaces, carets and pipes are encoded before the payload is built. The payload then passes
    // route_deep_links unchanged, and decoding the code parameter gives back "a b^c".
    launch({"app", "quillbird://callback?code=a b^c&state=s|1"}, "/");
    ASSERT_EQ(payloads, std::vector<std::string>{R"(["quillbird://callback?code=a%20b%5Ec&state=s%7C1"])"});

    RoutedLinks links;
    route_deep_links(fake.handle(), payloads.front(), links.handlers());
    EXPECT_EQ(links.seen, std::vector<std::string>{"callback quillbird://callback?code=a%20b%5Ec&state=s%7C1"});
    EXPECT_EQ(oauth::query_param(links.seen.front(), "code"), "a b^c");
}

TEST_F(SecondLaunchTest, NoArgumentBringsTheMainWindowForward)
{
    launch({"app"}, "/");
    EXPECT_EQ(fake.windows.focused(), "main");
    // The main window still stood, so nothing was rebuilt: the launch only focused it, routed
    // nothing and logged nothing.
    EXPECT_TRUE(fake.windows.reopened().empty());
    EXPECT_TRUE(payloads.empty());
    EXPECT_TRUE(fake.events.emitted().empty());
    EXPECT_TRUE(log.lines().empty());
}

// The program runs on with only the Settings window after the main window was closed: every launch it takes builds
// the main window again before handing anything over, on top from the start when so stored (a window made so once
// shown lands behind Settings). The new page then applies the stored settings, which must leave it in front.
TEST_F(SecondLaunchTest, AClosedMainWindowIsBuiltAgainBeforeTheLaunchIsHandedOver)
{
    const auto pdf = fake.temp.write("form.pdf", "%PDF-1.7").string();

    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        bool routes_a_link;
        bool takes_the_pdf;
        bool always_on_top = false;
    };

    const Row rows[] = {
        {"no argument", {"app"}, false, false},
        {"a PDF", {"app", pdf}, false, true},
        {"a link", {"app", "quillbird://drive-open?state=x"}, true, false},
        {"no argument, always on top", {"app"}, false, false, true},
        {"a PDF, always on top", {"app", pdf}, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row stores its own always_on_top first. It then leaves only a Settings window
        // standing, on top when so stored, with no PDF loaded, so every launch in the loop has to
        // rebuild main.
        ASSERT_TRUE(settings::save_settings(fake.handle(), {.always_on_top = row.always_on_top}).has_value());
        fake.windows.destroy("main");
        fake.windows.add_window("settings", row.always_on_top);
        fake.state.clear_current_pdf();
        payloads.clear();
        main_window_at_link.clear();
        // The fake keeps its history across rows, so counts are taken before the launch and
        // compared as differences.
        const auto reopened_before = fake.windows.reopened().size();
        const auto emitted_before = fake.events.emitted().size();

        launch(row.args, "/");

        EXPECT_EQ(fake.windows.reopened().size(), reopened_before + 1);
        EXPECT_EQ(fake.windows.reopened().back(), "main");
        ASSERT_TRUE(fake.windows.has_window("main"));
        EXPECT_EQ(fake.windows.window("main")->spec.always_on_top, row.always_on_top) << "built on top as stored";
        // A link row expects one payload delivered while main already stood again; the other rows
        // expect no payload at all.
        EXPECT_EQ(main_window_at_link, std::vector<bool>(row.routes_a_link ? 1 : 0, true));
        EXPECT_EQ(fake.events.emitted().size(), emitted_before + (row.takes_the_pdf ? 1 : 0));
        if (row.takes_the_pdf) {
            EXPECT_EQ(fake.state.require_current_pdf_path(), pdf);
            EXPECT_EQ(fake.windows.focused(), "main");
        }

        // Stands for the rebuilt page applying the stored settings. Settings must get no focus
        // request here, or it would be raised over the new main window.
        ASSERT_TRUE(settings::apply_settings(fake.handle()).has_value());
        EXPECT_EQ(fake.windows.window("main")->always_on_top, row.always_on_top);
        EXPECT_EQ(fake.windows.window("settings")->focus_requests, 0) << "Settings was raised over the main window";
    }
}

TEST_F(SecondLaunchTest, AMainWindowThatCannotBeBuiltAgainIsLoggedAndThePdfStillTaken)
{
    const auto pdf = fake.temp.write("form.pdf", "%PDF-1.7").string();
    fake.windows.destroy("main");
    // The fake refuses to create main, so the rebuild fails. The launch must log a warning and
    // still go on to accept the PDF.
    fake.windows.refuse(testing::WindowOperation::Create, "main");

    launch({"app", pdf}, "/");

    EXPECT_TRUE(log.contains("[WARN][quillbird_desktop_lib] the main window could not be built again for a later "
                             "launch"));
    EXPECT_EQ(fake.state.require_current_pdf_path(), pdf);
}

TEST_F(SecondLaunchTest, ALoadedPdfIsReplacedOnlyAfterYes)
{
    const auto first = fake.temp.write("first.pdf", "%PDF-1.7").string();
    const auto second = fake.temp.write("second.pdf", "%PDF-1.7").string();
    fake.state.set_current_pdf_path(first);

    // Answer No: the first PDF stays and no event is emitted. The question names the incoming file
    // by its filename only and labels its buttons Yes and No.
    fake.dialogs.script_answers({false});
    launch({"app", second}, "/");
    EXPECT_EQ(fake.state.require_current_pdf_path(), first);
    EXPECT_TRUE(fake.events.emitted().empty());
    ASSERT_EQ(fake.dialogs.questions().size(), 1u);
    const auto question = fake.dialogs.questions().front();
    EXPECT_EQ(question.title, "Replace current PDF?");
    EXPECT_EQ(question.message, "Do you want to replace the current PDF with second.pdf?");
    EXPECT_EQ(question.ok_label, "Yes");
    EXPECT_EQ(question.cancel_label, "No");

    // The same launch answered Yes replaces the PDF and emits exactly one change.
    fake.dialogs.script_answers({true});
    launch({"app", second}, "/");
    EXPECT_EQ(fake.state.require_current_pdf_path(), second);
    EXPECT_EQ(fake.events.emitted().size(), 1u);
}

// The question's modal loop runs the launch that arrives while it is open: that launch waits for the answer, then
// asks its own question.
TEST_F(SecondLaunchTest, ALaunchArrivingWhileTheQuestionIsOpenIsAskedAfterTheAnswer)
{
    const auto loaded = fake.temp.write("loaded.pdf", "%PDF-1.7").string();
    const auto first = fake.temp.write("first.pdf", "%PDF-1.7").string();
    const auto second = fake.temp.write("second.pdf", "%PDF-1.7").string();

    struct Row
    {
        const char* name;
        bool first_answer;
        bool second_answer;
        std::string ends_on;
        std::size_t changes;
    };

    // Each row scripts the answer to the first.pdf question, then to the second.pdf one, which
    // comes only after the first is answered. For example, "no, yes" refuses first.pdf, then
    // accepts second.pdf: one change, ending on second. "no, no" keeps loaded.pdf with no change.
    const Row rows[] = {
        {"yes, yes", true, true, second, 2},
        {"no, yes", false, true, second, 1},
        {"yes, no", true, false, first, 1},
        {"no, no", false, false, loaded, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same loaded PDF and counts from running totals, since questions
        // and events pile up across rows.
        fake.state.set_current_pdf_path(loaded);
        const auto asked_before = fake.dialogs.questions().size();
        const auto emitted_before = fake.events.emitted().size();
        fake.dialogs.script_answers({row.first_answer, row.second_answer});
        // The callback runs while the first question is open, standing for the modal loop taking a
        // second launch. The count check shows the second launch has not asked yet.
        fake.dialogs.while_next_question_open([&] {
            launch({"app", second}, "/");
            EXPECT_EQ(fake.dialogs.questions().size(), asked_before + 1) << "a second question stacked on the first";
        });

        launch({"app", first}, "/");

        const auto questions = fake.dialogs.questions();
        ASSERT_EQ(questions.size(), asked_before + 2);
        EXPECT_EQ(questions[asked_before].message, "Do you want to replace the current PDF with first.pdf?");
        EXPECT_EQ(questions[asked_before + 1].message, "Do you want to replace the current PDF with second.pdf?");
        EXPECT_EQ(fake.state.require_current_pdf_path(), row.ends_on);
        EXPECT_EQ(fake.events.emitted().size(), emitted_before + row.changes);
    }
}

// A drop's question and the page's own PDF pick ask through the same dialogs: a launch arriving while one is open
// waits for its answer instead of stacking its own question over it, then is handled as ever.
TEST_F(SecondLaunchTest, ALaunchArrivingWhileTheQuestionOfADropOrThePageIsOpenIsHandledAfterTheAnswer)
{
    const auto loaded = fake.temp.write("loaded.pdf", "%PDF-1.7").string();
    const auto second = fake.temp.write("second.pdf", "%PDF-1.7").string();
    const MessageDialog page_question{.title = "Replace current PDF?",
                                      .message = "Do you want to replace the current PDF with dropped.pdf?"};

    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        bool asks;
        std::vector<std::string> links;
    };

    const Row rows[] = {
        {"another PDF", {"app", second}, true, {}},
        {"a link",
         {"app", "quillbird://callback?code=1&state=s"},
         false,
         {R"(["quillbird://callback?code=1&state=s"])"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.state.set_current_pdf_path(loaded);
        payloads.clear();
        const auto asked_before = fake.dialogs.questions().size();
        // The page's question gets No. Any question the waiting launch asks afterwards gets Yes.
        fake.dialogs.script_answers({false, true});
        fake.dialogs.while_next_question_open([&] {
            launch(row.args, "/");
            EXPECT_EQ(fake.dialogs.questions().size(), asked_before + 1) << "a question stacked on the page's";
            EXPECT_TRUE(payloads.empty()) << "the launch was handled before the answer";
        });

        // The page asks for itself, outside any launch. Answered No, the loaded PDF stays until
        // the waiting launch is handled.
        EXPECT_FALSE(fake.dialogs.ask(page_question));

        const auto questions = fake.dialogs.questions();
        // A PDF launch asks its own question after the page's and, answered Yes, replaces the
        // loaded PDF. A link asks nothing and is routed only once the page's question is answered.
        ASSERT_EQ(questions.size(), asked_before + (row.asks ? 2 : 1));
        if (row.asks) {
            EXPECT_EQ(questions.back().message, "Do you want to replace the current PDF with second.pdf?");
            EXPECT_EQ(fake.state.require_current_pdf_path(), second);
        }
        EXPECT_EQ(payloads, row.links);
    }
}

// Another program's window may cover the open question: the user starts the program again to find it.
TEST_F(SecondLaunchTest, ALaunchArrivingWhileAQuestionIsOpenBringsItAndTheMainWindowForward)
{
    const auto loaded = fake.temp.write("loaded.pdf", "%PDF-1.7").string();
    const auto first = fake.temp.write("first.pdf", "%PDF-1.7").string();
    const auto third = fake.temp.write("third.pdf", "%PDF-1.7").string();
    const std::string launch_question = "Do you want to replace the current PDF with first.pdf?";
    const std::string page_question = "Do you want to replace the current PDF with dropped.pdf?";

    struct Row
    {
        const char* name;
        std::function<void()> ask;
        std::string open_question;
        std::vector<std::string> arriving;
    };

    // The open question comes either from a launch of first.pdf or from the page itself. The
    // launch arriving meanwhile brings no argument or a third PDF. In each case it must bring that
    // open question forward once and focus main.
    const Row rows[] = {
        {"a launch's question, no argument",
         [&] {
             launch({"app", first}, "/");
         },
         launch_question,
         {"app"}},
        {"a launch's question, a third PDF",
         [&] {
             launch({"app", first}, "/");
         },
         launch_question,
         {"app", third}},
        {"the page's question, no argument",
         [&] { fake.dialogs.ask({.title = "Replace current PDF?", .message = page_question}); },
         page_question,
         {"app"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.state.set_current_pdf_path(loaded);
        // Rebuilding main leaves it unfocused. The focus check inside the callback then shows that
        // the arriving launch focused it.
        fake.windows.destroy("main");
        fake.windows.add_window("main");  // not focused
        const auto brought_before = fake.dialogs.brought_forward().size();
        fake.dialogs.while_next_question_open([&] {
            launch(row.arriving, "/");
            const auto brought = fake.dialogs.brought_forward();
            ASSERT_EQ(brought.size(), brought_before + 1);
            EXPECT_EQ(brought.back(), row.open_question);
            EXPECT_EQ(fake.windows.focused(), "main");
        });

        // Opens the row's question, which runs the callback registered just above while it is
        // open.
        row.ask();
    }
}

}  // namespace
}  // namespace quillbird::app
