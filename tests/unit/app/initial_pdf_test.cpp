/*
 * Checks how the launch arguments pick the PDF the app opens first, and how a chosen path is
 * sorted into accepted, missing or not a PDF. A fixture writes real files into a fresh temporary
 * folder, so the existence checks run against the disk. The first two tests go through
 * initial_pdf_from_args, which looks only at the argument after the program name and resolves
 * relative names against the working folder it is given. The last test calls validate_pdf_path
 * directly and checks the exact error kind and message for each refusal.
 */
#include "app/initial_pdf.hpp"

#include "pdf_intake/pdf_path.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillbird::app {
namespace {

using testing::LogCapture;
using testing::TempDir;

class InitialPdfTest : public ::testing::Test
{
protected:
    // Members are initialized in declaration order, so dir must stay above the strings that write
    // into it.
    TempDir dir;
    const std::string form = dir.write("form.pdf", "%PDF-1.7").string();
    const std::string upper = dir.write("SCAN.PDF", "%PDF-1.7").string();
    const std::string notes = dir.write("notes.txt", "text").string();
    // The name holds a single 0xE9 byte followed by a dot, which is not valid UTF-8, so the file
    // exists but its name cannot be taken as UTF-8 text.
    const std::string latin1 = dir.write("caf\xe9.pdf", "%PDF-1.7").string();
};

TEST_F(InitialPdfTest, TakesOnlyTheFirstArgumentAfterTheProgram)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> expected;
    };

    // Every path here is absolute, so the working folder "/elsewhere" never changes the outcome.
    // Only args[1] counts: a PDF as the third argument is ignored, and a PDF second is kept
    // whatever follows it.
    const Row rows[] = {
        {"no argument", {"quillbird-desktop"}, std::nullopt},
        {"a pdf", {"quillbird-desktop", form}, form},
        {"extension in capitals", {"quillbird-desktop", upper}, upper},
        {"missing file", {"quillbird-desktop", (dir.path() / "gone.pdf").string()}, std::nullopt},
        {"other extension", {"quillbird-desktop", notes}, std::nullopt},
        {"deep link", {"quillbird-desktop", "quillbird://callback?code=x&state=y"}, std::nullopt},
        {"pdf only as third argument", {"quillbird-desktop", notes, form}, std::nullopt},
        {"later arguments ignored", {"quillbird-desktop", form, notes}, form},
        {"an existing pdf whose name is not UTF-8", {"quillbird-desktop", latin1}, std::nullopt},
    };
    // No row may log, not even the missing-file or non-UTF-8 refusals; this is checked once after
    // the loop.
    LogCapture log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(initial_pdf_from_args(row.args, "/elsewhere"), row.expected);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(InitialPdfTest, ARelativePathIsMadeAbsoluteAgainstTheWorkingFolder)
{
    const std::vector<std::string> args = {"quillbird-desktop", "form.pdf"};
    EXPECT_EQ(initial_pdf_from_args(args, dir.path()), (dir.path() / "form.pdf").string());
    // "form.pdf" against dir/sub becomes dir/sub/form.pdf, which does not exist, so the same
    // argument is refused.
    EXPECT_EQ(initial_pdf_from_args(args, dir.path() / "sub"), std::nullopt);
}

TEST_F(InitialPdfTest, ValidatePdfPathTellsMissingFromWrongType)
{
    struct Row
    {
        const char* name;
        std::string path;
        std::optional<std::string> error;
    };

    TempDir other;
    // This is a directory, not a file, yet its row expects success: a path passes on existence and
    // extension alone.
    const auto folder = other.path() / "folder.pdf";
    std::filesystem::create_directory(folder);
    // Existence is checked before the extension, as the gone.txt row shows. In std::filesystem
    // ".pdf" is a stem with no extension, so that file is treated the same as one named "pdf". An
    // empty path counts as missing.
    const Row rows[] = {
        {"pdf", form, std::nullopt},
        {"capitals", upper, std::nullopt},
        {"a folder named .pdf passes", folder.string(), std::nullopt},
        {"missing pdf", (dir.path() / "gone.pdf").string(), "The selected file does not exist."},
        {"missing txt reports missing first", (dir.path() / "gone.txt").string(), "The selected file does not exist."},
        {"txt", notes, "Only PDF files are supported."},
        {"dot file", dir.write(".pdf", "x").string(), "Only PDF files are supported."},
        {"no extension", dir.write("pdf", "x").string(), "Only PDF files are supported."},
        {"empty", "", "The selected file does not exist."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = pdf_intake::validate_pdf_path(row.path);
        // ASSERT ends the test on a mismatch, so error() is never read from a result that holds a
        // value.
        ASSERT_EQ(result.has_value(), !row.error.has_value());
        if (row.error) {
            EXPECT_EQ(result.error().kind(), ErrorKind::Io);
            EXPECT_EQ(result.error().message(), *row.error);
            EXPECT_FALSE(result.error().diagnostic().has_value());
        }
    }
}

}  // namespace
}  // namespace quillbird::app
