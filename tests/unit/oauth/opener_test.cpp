#include "oauth/opener.hpp"

#include "oauth/linux_opener.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace quillbird::oauth {
namespace {

using namespace std::chrono_literals;

class ScriptedOpener : public Opener
{
public:
    explicit ScriptedOpener(bool succeeds)
        : succeeds_(succeeds)
    {}

    Result<void> open_url(const std::string& url) override
    {
        opened.push_back(url);
        if (!succeeds_) {
            return fail(AppError::io_message("xdg-open: no method available"));
        }
        return {};
    }

    std::vector<std::string> opened;

private:
    bool succeeds_;
};

TEST(OpenInBrowserTest, HandsTheUrlToTheOpener)
{
    ScriptedOpener opener(true);
    EXPECT_TRUE(open_in_browser(opener, "https://quillbird.app/desktop/authorize?state=s").has_value());
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://quillbird.app/desktop/authorize?state=s"});
}

TEST(OpenInBrowserTest, FailureIsOneFixedIoErrorAndLogsNothing)
{
    ScriptedOpener opener(false);
    testing::LogCapture capture;

    const auto result = open_in_browser(opener, "https://quillbird.app/");

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    EXPECT_EQ(result.error().message(), "Could not open your browser. Please try again.");
    EXPECT_FALSE(result.error().diagnostic().has_value());
    EXPECT_FALSE(result.error().retryable_status().has_value());
    EXPECT_TRUE(capture.lines().empty());
}

config::EnvReader browser_env(std::optional<std::string> browser)
{
    return [browser](std::string_view name) -> std::optional<std::string> {
        return name == "BROWSER" ? browser : std::nullopt;
    };
}

TEST(LinuxOpenerTest, BuildsArgumentListsFromBrowserThenXdgOpen)
{
    const std::string url = "https://x.test/?a=1&b=$(id)";

    struct Row
    {
        std::string name;
        std::optional<std::string> browser;
        std::vector<std::vector<std::string>> commands;
    };

    const std::vector<Row> rows = {
        {"no BROWSER", std::nullopt, {{"xdg-open", url}}},
        {"one program", "firefox", {{"firefox", url}, {"xdg-open", url}}},
        {"program with options", "firefox --new-window", {{"firefox", "--new-window", url}, {"xdg-open", url}}},
        {"placeholder", "chromium %s --incognito", {{"chromium", url, "--incognito"}, {"xdg-open", url}}},
        {"list", "a:b", {{"a", url}, {"b", url}, {"xdg-open", url}}},
        {"empty entries skipped", ": :a", {{"a", url}, {"xdg-open", url}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LinuxOpener(browser_env(row.browser)).candidate_commands(url), row.commands);
    }
}

std::string wait_for_file(const std::filesystem::path& path)
{
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(50ms);  // let the script finish writing
    return testing::read_file(path);
}

TEST(LinuxOpenerTest, StartsTheBrowserWithTheUrlAsOneArgumentAndNoShell)
{
    testing::TempDir dir;
    const auto out = dir.path() / "args.txt";
    const auto script = dir.write("browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out.string() + "'\n");
    chmod(script.c_str(), 0700);
    const std::string url = "https://x.test/p?a=1&b=$(touch pwned)`id`;echo hi|cat";
    LinuxOpener opener(browser_env("/nonexistent/browser:" + script.string()));

    ASSERT_TRUE(opener.open_url(url).has_value());

    EXPECT_EQ(wait_for_file(out), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(LinuxOpenerTest, RefusesAnAddressThatWouldReadAsAnOption)
{
    LinuxOpener opener(browser_env("/bin/true"));
    EXPECT_FALSE(opener.open_url("--help").has_value());
    EXPECT_FALSE(opener.open_url("").has_value());
}

}  // namespace
}  // namespace quillbird::oauth
