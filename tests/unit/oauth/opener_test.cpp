/*
 * Tests the browser-opening step of the OAuth flow. open_in_browser hands a URL to an Opener and
 * maps its failure, and LinuxOpener builds candidate commands from the BROWSER variable, adds an
 * xdg-open fallback, and starts them without a shell. Openers report through an OpenReport
 * callback; the reported helper turns that callback into a promise and blocks on its future, so
 * each test waits for exactly one report. ScriptedOpener records URLs and succeeds or fails on
 * demand, and browser_env fakes an environment where only BROWSER may be set. The process tests
 * write small shell scripts into a temporary directory and make them executable first.
 */
#include "oauth/opener.hpp"

#include "oauth/linux_opener.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <memory>
#include <thread>

namespace quillbird::oauth {
namespace {

using namespace std::chrono_literals;

// Reports synchronously inside open_url, recording each URL first so a test can check it arrived
// unchanged even when the open fails.
class ScriptedOpener : public Opener
{
public:
    explicit ScriptedOpener(bool succeeds)
        : succeeds_(succeeds)
    {}

    void open_url(const std::string& url, OpenReport report) override
    {
        opened.push_back(url);
        if (!succeeds_) {
            // This detailed text is what open_in_browser must hide: the failure test expects a
            // fixed user message, no diagnostic and no log line.
            report(fail(AppError::io_message("xdg-open: no method available")));
            return;
        }
        report({});
    }

    std::vector<std::string> opened;

private:
    bool succeeds_;
};

// Waits on the test's thread for the opener's one report.
template <typename Open>
Result<void> reported(Open&& open)
{
    // Holding the promise in a shared_ptr keeps the callback lambda copyable, as std::promise
    // alone is move-only, and keeps it alive if the report comes from another thread after open
    // returns; get blocks until set_value runs.
    auto promise = std::make_shared<std::promise<Result<void>>>();
    auto report = promise->get_future();
    open([promise](Result<void> opened) { promise->set_value(std::move(opened)); });
    return report.get();
}

TEST(OpenInBrowserTest, HandsTheUrlToTheOpener)
{
    ScriptedOpener opener(true);
    EXPECT_TRUE(reported([&](OpenReport report) {
                    open_in_browser(opener, "https://quillbird.app/desktop/authorize?state=s", std::move(report));
                }).has_value());
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://quillbird.app/desktop/authorize?state=s"});
}

TEST(OpenInBrowserTest, FailureIsOneFixedIoErrorAndLogsNothing)
{
    ScriptedOpener opener(false);
    testing::LogCapture capture;

    const auto result =
        reported([&](OpenReport report) { open_in_browser(opener, "https://quillbird.app/", std::move(report)); });

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    EXPECT_EQ(result.error().message(), "Could not open your browser. Please try again.");
    // Diagnostic and retryable status are both empty, so nothing of the opener's own failure text
    // survives into the error.
    EXPECT_FALSE(result.error().diagnostic().has_value());
    EXPECT_FALSE(result.error().retryable_status().has_value());
    EXPECT_TRUE(capture.lines().empty());
}

// Answers only BROWSER, with the given value or nothing, so a row's result never depends on the
// real environment.
config::EnvReader browser_env(std::optional<std::string> browser)
{
    return [browser](std::string_view name) -> std::optional<std::string> {
        return name == "BROWSER" ? browser : std::nullopt;
    };
}

TEST(LinuxOpenerTest, BuildsArgumentListsFromBrowserThenXdgOpen)
{
    // The & and $(id) would show up if the URL were split or expanded; each row expects it as one
    // unchanged element.
    const std::string url = "https://x.test/?a=1&b=$(id)";

    struct Row
    {
        std::string name;
        std::optional<std::string> browser;
        std::vector<std::vector<std::string>> commands;
    };

    // BROWSER is split on colons, and entries that are empty or only a space are skipped. Each
    // entry is split on spaces into a program and its options. A %s is replaced by the URL in
    // place; otherwise the URL goes last. In every row, xdg-open with the URL closes the list. For
    // the placeholder row, the URL sits between the program and its trailing option.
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

// Polls every 10 ms up to 500 times, about five seconds, because the browser runs as its own
// process and the report can arrive before it has written anything.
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
    // The script writes its argument count and then each argument on its own line, so an intact
    // URL yields exactly "1", a newline, the URL and a newline.
    const auto script = dir.write("browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out.string() + "'\n");
    chmod(script.c_str(), 0700);
    // Command substitution, backquotes, a separator and a pipe: run through a shell, $(touch
    // pwned) would create the file checked below.
    const std::string url = "https://x.test/p?a=1&b=$(touch pwned)`id`;echo hi|cat";
    // The first BROWSER entry does not exist, so the recorded arguments also show that a start
    // failure moves on to the next entry.
    LinuxOpener opener(browser_env("/nonexistent/browser:" + script.string()));

    ASSERT_TRUE(reported([&](OpenReport report) { opener.open_url(url, std::move(report)); }).has_value());

    EXPECT_EQ(wait_for_file(out), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(LinuxOpenerTest, RefusesAnAddressThatWouldReadAsAnOption)
{
    LinuxOpener opener(browser_env("/bin/true"));
    // Both an empty URL and one starting with a dash are refused even though /bin/true would
    // succeed, since the program could read such a URL as an option.
    for (const std::string url : {"--help", ""}) {
        EXPECT_FALSE(reported([&](OpenReport report) { opener.open_url(url, std::move(report)); }).has_value());
    }
}

// Each candidate is a script; the settling time is far longer than any test, so only a still-running program
// waits for it, and the rows that end do so by their exits.
TEST(LinuxOpenerTest, AProgramThatExitsWithAFailureMovesOnAndTheLastFailureIsReported)
{
    testing::TempDir dir;
    // Writes an executable script with the given body; its exit status lets each row choose how
    // that candidate ends.
    const auto script = [&dir](const std::string& name, const std::string& body) {
        const auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0700);
        return path.string();
    };
    const auto no_browser = script("no_browser.sh", "exit 4");
    const auto no_handler = script("no_handler.sh", "exit 3");
    const auto handed_over = script("handed_over.sh", "exit 0");
    const auto missing = (dir.path() / "missing").string();

    struct Row
    {
        std::string name;
        std::optional<std::string> browser;
        std::string fallback;
        std::optional<std::string> failure;
    };

    // Failures are matched as a message suffix naming the last command tried. In the first row the
    // browser exits 4 and the fallback exits 3, so only status 3 is reported. In the fourth row
    // the first entry exits 0, so the second entry and the fallback never decide the outcome.
    const std::vector<Row> rows = {
        {"browser and fallback both fail", no_browser, no_handler, "no_handler.sh exited with status 3"},
        {"no browser set, the fallback fails", std::nullopt, no_browser, "no_browser.sh exited with status 4"},
        {"a failed browser falls back", no_browser, handed_over, std::nullopt},
        {"the first browser that takes it ends the search", handed_over + ":" + no_browser, no_handler, std::nullopt},
        {"nothing can be started", missing, missing, "could not start " + missing + ": No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The second and third arguments replace the xdg-open fallback and the settling time.
        LinuxOpener opener(browser_env(row.browser), row.fallback, std::chrono::hours(1));

        const auto opened = reported([&](OpenReport report) { opener.open_url("https://x.test/", std::move(report)); });

        if (!row.failure) {
            EXPECT_TRUE(opened.has_value());
            continue;
        }
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind(), ErrorKind::Io);
        EXPECT_TRUE(opened.error().message().ends_with(*row.failure)) << opened.error().message();
    }
}

TEST(LinuxOpenerTest, ABrowserStillRunningWhenTheSettlingTimeIsUpCountsAsOpened)
{
    testing::TempDir dir;
    const auto browser = dir.write("browser.sh", "#!/bin/sh\nexec sleep 5\n");
    chmod(browser.c_str(), 0700);
    // With a zero settling time, a browser that has not exited yet counts as having taken the URL;
    // sleep keeps it running for five seconds, and the nonexistent fallback shows the success did
    // not come from it.
    LinuxOpener opener(browser_env(browser.string()), "/nonexistent/xdg-open", std::chrono::milliseconds(0));

    EXPECT_TRUE(
        reported([&](OpenReport report) { opener.open_url("https://x.test/", std::move(report)); }).has_value());
}

}  // namespace
}  // namespace quillbird::oauth
