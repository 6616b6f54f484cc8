/*
 * Checks open_file and get_file_sizes, called directly or through the command dispatcher.
 * FileOpener records the paths that reach open_path, so a check can see whether a refused path
 * ever got to the opener. LinuxOpener runs a small shell script given as the viewer program, so
 * its exit code or a signal decides the outcome. Every refusal and every opener failure must
 * surface as the one text "Could not open the file.", and sizes answer per path in order.
 */
#include "fill/local_files.hpp"

#include "call_command.hpp"
#include "oauth/linux_opener.hpp"
#include "support/fake_app.hpp"
#include "support/run_to_end.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillbird::fill {
namespace {

// Records the files it was asked to open.
class FileOpener final : public oauth::Opener
{
public:
    // Fails every URL, so nothing that needs a browser succeeds with this opener.
    void open_url(const std::string&, oauth::OpenReport report) override
    {
        report(fail(AppError::io_message("not a browser")));
    }

    // Records the path, then reports success with an empty report.
    void open_path(const std::string& path, oauth::OpenReport report) override
    {
        opened.push_back(path);
        report({});
    }

    std::vector<std::string> opened;
};

class LocalFilesTest : public ::testing::Test
{
protected:
    // The handle is given the opener's address, so the opener must outlive every use of the
    // handle.
    app::AppHandle handle_with(oauth::Opener& opener) { return fake.handle({.opener = &opener}); }

    testing::FakeApp fake;
};

TEST_F(LocalFilesTest, OpensOnlyAnExistingRegularPdfFile)
{
    FileOpener opener;
    const auto app = handle_with(opener);
    // The upper-case extension is still accepted, as the first assertion shows.
    const auto pdf = fake.temp.write("out/tax_filled.PDF", "%PDF-").string();
    const auto text = fake.temp.write("out/run.sh", "#!/bin/sh").string();
    // A directory with a PDF name, showing the name alone is not enough: a regular file is needed.
    std::filesystem::create_directories(fake.temp.path() / "folder.pdf");

    ASSERT_TRUE(testing::run_to_end(open_file(app, pdf)).has_value());
    EXPECT_EQ(opener.opened, std::vector<std::string>{pdf});

    // A script, the directory, a missing file, the empty string and a name starting with a dash;
    // each must fail with the same text, and the size check after the loop shows none reached the
    // opener.
    const std::vector<std::string> refused = {
        text, (fake.temp.path() / "folder.pdf").string(), (fake.temp.path() / "missing.pdf").string(), "", "-x.pdf"};
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(testing::run_to_end(open_file(app, path)).error(), AppError::io_message("Could not open the file."));
    }
    EXPECT_EQ(opener.opened.size(), 1U);
}

TEST_F(LocalFilesTest, AFailingOpenerGivesTheSameText)
{
    const auto pdf = fake.temp.write("a.pdf", "%PDF-").string();
    // The fake app's opener opens browsers only.
    EXPECT_EQ(testing::run_to_end(open_file(fake.handle(), pdf)).error(),
              AppError::io_message("Could not open the file."));
}

// The system opener's program started and then reported that it could not open the file.
TEST_F(LocalFilesTest, AViewerThatExitsWithAFailureFailsTheCommand)
{
    const auto pdf = fake.temp.write("out/tax_filled.pdf", "%PDF-").string();

    struct Row
    {
        std::string name;
        std::string script;
        bool opens;
    };

    // Exit codes 3 and 4 and a SIGKILL of the shell all count as failures; only exit 0 counts as
    // opened.
    const std::vector<Row> rows = {
        {"no viewer for PDFs (xdg-open's 3)", "exit 3", false},
        {"the viewer failed (xdg-open's 4)", "exit 4", false},
        {"killed by a signal", "kill -9 $$", false},
        {"handed over and done", "exit 0", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto viewer = fake.temp.write("viewer.sh", "#!/bin/sh\n" + row.script + "\n");
        // The opener runs the script directly, so it must be executable; 0700 gives the owner
        // read, write and execute.
        chmod(viewer.c_str(), 0700);
        // A settling time far longer than any test: the verdict comes from the exit, not from the clock.
        oauth::LinuxOpener opener(
            [](std::string_view) { return std::nullopt; }, viewer.string(), std::chrono::hours(1));

        const auto outcome = call(handle_with(opener), "open_file", {{"path", pdf}});

        if (row.opens) {
            // A successful command answers JSON null.
            EXPECT_EQ(answered(outcome), nullptr);
        } else {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(std::get<AppError>(outcome.error()), AppError::io_message("Could not open the file."));
        }
    }
}

TEST_F(LocalFilesTest, AViewerStillRunningWhenTheSettlingTimeIsUpCountsAsOpened)
{
    const auto pdf = fake.temp.write("a.pdf", "%PDF-").string();
    // exec replaces the shell with sleep, so the viewer process is still alive when the zero
    // settling time ends.
    const auto viewer = fake.temp.write("viewer.sh", "#!/bin/sh\nexec sleep 5\n");
    chmod(viewer.c_str(), 0700);
    oauth::LinuxOpener opener(
        [](std::string_view) { return std::nullopt; }, viewer.string(), std::chrono::milliseconds(0));

    EXPECT_EQ(answered(call(handle_with(opener), "open_file", {{"path", pdf}})), nullptr);
}

TEST_F(LocalFilesTest, SizesFollowThePathsInOrderWithNullForUnreadable)
{
    const auto three = fake.temp.write("three.txt", "abc").string();
    const auto empty = fake.temp.write("empty.txt", "").string();
    const auto missing = (fake.temp.path() / "missing.txt").string();

    // Answers follow input order: the duplicate path is answered twice, the missing file is null,
    // and the empty file is 0; sizes are dumped as floating point, so 3 appears as 3.0.
    const auto answer = answered(call(fake.handle(), "get_file_sizes", {{"paths", {three, missing, empty, three}}}));
    EXPECT_EQ(answer.dump(), "[3.0,null,0.0,3.0]");
    EXPECT_EQ(answered(call(fake.handle(), "get_file_sizes", {{"paths", nlohmann::json::array()}})).dump(), "[]");

    // A folder path yields a value rather than null; only its presence is checked.
    const auto folder = get_file_sizes(fake.handle(), {fake.temp.path().string()});
    ASSERT_EQ(folder.size(), 1U);
    EXPECT_TRUE(folder[0].has_value());
}

}  // namespace
}  // namespace quillbird::fill
