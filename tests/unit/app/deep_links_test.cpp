#include "app/deep_links.hpp"

#include "app/second_launch.hpp"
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
    std::vector<std::string> seen;

    DeepLinkHandlers handlers()
    {
        const auto record = [this](std::string name) {
            return [this, name](const AppHandle&, const boost::urls::url_view& url) {
                seen.push_back(name + " " + std::string(url.buffer()));
            };
        };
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
        {"garbage after the list", R"(["quillbird://callback"] x)", {}, {}},
    };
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

TEST(DeepLinkOfLaunch, TakesOnlyALoneLinkOnOurScheme)
{
    const std::vector<std::string> schemes = {"quillbird"};
    const auto link = [&schemes](std::vector<std::string> args) {
        return deep_link_of_launch(args, schemes);
    };
    EXPECT_EQ(link({"app", "quillbird://callback?code=1"}), "quillbird://callback?code=1");
    EXPECT_EQ(link({"app", "QuillBird://callback"}), "QuillBird://callback");
    EXPECT_EQ(link({"app"}), std::nullopt);
    EXPECT_EQ(link({"app", "quillbird://callback", "form.pdf"}), std::nullopt);
    EXPECT_EQ(link({"app", "https://quillbird.app"}), std::nullopt);
    EXPECT_EQ(link({"app", "/home/u/form.pdf"}), std::nullopt);
}

TEST(DeepLinks, HoldsTheFirstLaunchsLinkUntilSomeoneListens)
{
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
    void launch(std::vector<std::string> args, std::string cwd) { on_second_instance(fake.handle(), links, args, cwd); }

    FakeApp fake;
    DeepLinks links{{"quillbird"}};
    std::vector<std::string> payloads;
    LogCapture log;

    void SetUp() override
    {
        links.subscribe([this](const std::string& payload) { payloads.push_back(payload); });
        fake.windows.add_window("main");
    }
};

TEST_F(SecondLaunchTest, ARelativePdfIsTakenFromTheLaunchsWorkingFolder)
{
    fake.temp.write("forms/form.pdf", "%PDF-1.7");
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
    launch({"app", "quillbird://callback?code=1&state=s"}, "/");
    EXPECT_EQ(payloads, std::vector<std::string>{R"(["quillbird://callback?code=1&state=s"])"});
    EXPECT_TRUE(log.contains("[WARN][quillbird_desktop_lib] failed to accept pdf from second instance: "
                             "The selected file does not exist."));
    EXPECT_TRUE(fake.events.emitted().empty());
}

TEST_F(SecondLaunchTest, NoArgumentDoesNothing)
{
    launch({"app"}, "/");
    EXPECT_TRUE(payloads.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SecondLaunchTest, ALoadedPdfIsReplacedOnlyAfterYes)
{
    const auto first = fake.temp.write("first.pdf", "%PDF-1.7").string();
    const auto second = fake.temp.write("second.pdf", "%PDF-1.7").string();
    fake.state.set_current_pdf_path(first);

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

    fake.dialogs.script_answers({true});
    launch({"app", second}, "/");
    EXPECT_EQ(fake.state.require_current_pdf_path(), second);
    EXPECT_EQ(fake.events.emitted().size(), 1u);
}

}  // namespace
}  // namespace quillbird::app
