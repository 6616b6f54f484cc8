/*
 * Tests how a filled PDF is downloaded for a session and saved beside the PDF it was submitted
 * with. UniqueSavePath proposes names in the target folder, numbering the stem past any name
 * something already holds. NewFile gathers appended bytes into write blocks in a temporary file,
 * then publishes it under the first offered name that is still free, and removes the temporary
 * file if it is dropped unpublished. download_filled ties these together with the HTTP fake: it
 * checks the PDF signature and streams the body to disk as it arrives, and a failed download
 * leaves no file behind.
 */
#include "fill/download.hpp"

#include "fill/new_file.hpp"
#include "fill/submit.hpp"
#include "fill_fixture.hpp"
#include "support/run_to_end.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

namespace quillbird::fill {
namespace {

using testing::names_in;

// What a test puts in the folder at a name: a file, a folder, or a link to `target` (which need not exist).
struct Entry
{
    enum class Kind
    {
        File,
        Folder,
        Link,
    };
    std::string name;
    Kind kind = Kind::File;
    // Used only for Link, and read relative to the link's own folder.
    std::string target = {};
};

void make_entries(const std::filesystem::path& folder, const std::vector<Entry>& entries)
{
    for (const auto& entry : entries) {
        const auto path = folder / entry.name;
        switch (entry.kind) {
        case Entry::Kind::File:
            // Any content will do; only the presence of the name matters.
            std::ofstream(path) << "x";
            break;
        case Entry::Kind::Folder:
            std::filesystem::create_directories(path);
            break;
        case Entry::Kind::Link:
            // A relative target is resolved against the link's folder, so entries can point at
            // each other by bare name.
            std::filesystem::create_symlink(entry.target, path);
            break;
        }
    }
}

TEST(UniqueSavePathTest, NumbersTheStemPastEveryNameSomethingHolds)
{
    using enum Entry::Kind;

    struct Row
    {
        std::string name;
        std::string file_name;
        std::vector<Entry> entries;
        std::optional<std::string> expected;
        // Subpath of the temporary folder in which to look for free names; "." means the folder
        // itself.
        std::string folder = ".";
    };

    // A name counts as taken whenever something sits at it, even a link whose target is missing or
    // loops, so a dangling link at tax_filled.pdf still moves the answer to tax_filled_1.pdf.
    const std::vector<Row> rows = {
        {"free", "tax_filled.pdf", {}, "tax_filled.pdf"},
        {"taken once", "tax_filled.pdf", {{"tax_filled.pdf"}}, "tax_filled_1.pdf"},
        {"taken twice", "tax_filled.pdf", {{"tax_filled.pdf"}, {"tax_filled_1.pdf"}}, "tax_filled_2.pdf"},
        {"a folder", "tax_filled.pdf", {{"tax_filled.pdf", Folder}}, "tax_filled_1.pdf"},
        {"a dangling link", "tax_filled.pdf", {{"tax_filled.pdf", Link, "missing.pdf"}}, "tax_filled_1.pdf"},
        {"a loop of links",
         "tax_filled.pdf",
         {{"tax_filled.pdf", Link, "loop.pdf"}, {"loop.pdf", Link, "tax_filled.pdf"}},
         "tax_filled_1.pdf"},
        {"a chain of links to nothing",
         "tax_filled.pdf",
         {{"tax_filled.pdf", Link, "a.pdf"}, {"a.pdf", Link, "b.pdf"}, {"b.pdf", Link, "missing.pdf"}},
         "tax_filled_1.pdf"},
        {"a link to a file", "tax_filled.pdf", {{"tax_filled.pdf", Link, "a.pdf"}, {"a.pdf"}}, "tax_filled_1.pdf"},
        {"a dangling link at a numbered name",
         "tax_filled.pdf",
         {{"tax_filled.pdf"}, {"tax_filled_1.pdf", Link, "missing.pdf"}},
         "tax_filled_2.pdf"},
        // Every name inside a looping folder fails to be read, so none counts as free.
        {"a folder that is a loop of links", "tax_filled.pdf", {{"loop", Link, "loop"}}, std::nullopt, "loop"},
        {"no extension", "report", {{"report"}}, "report_1"},
        {"two extensions", "archive.tar.gz", {{"archive.tar.gz"}}, "archive.tar_1.gz"},
        {"leading dot only", ".env", {{".env"}}, ".env_1"},
        {"trailing dot", "notes.", {{"notes."}}, "notes_1."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir dir;
        make_entries(dir.path(), row.entries);
        const auto folder = dir.path() / row.folder;
        // The expected result is the full path in that folder, or nullopt where no name is free.
        const auto expected = row.expected.transform([&](const std::string& name) { return folder / name; });
        EXPECT_EQ(UniqueSavePath(folder, row.file_name).next(), expected);
    }
}

TEST(UniqueSavePathTest, GivesUpAfterABoundedNumberOfNamesAndNeverOffersOneTwice)
{
    std::vector<std::filesystem::path> asked;
    // The third argument replaces the check for a taken name; here every name reads as taken.
    UniqueSavePath everything_taken("/f", "tax.pdf", [&](const std::filesystem::path& name) {
        asked.push_back(name);
        return true;
    });

    EXPECT_EQ(everything_taken.next(), std::nullopt);
    // Once exhausted it stays exhausted: the second call asks about no further names.
    EXPECT_EQ(everything_taken.next(), std::nullopt);
    ASSERT_EQ(asked.size(), UniqueSavePath::kMaxSaveNames);
    EXPECT_EQ(asked.front(), "/f/tax.pdf");
    // The base name plus tax_1 through tax_4999 make up the kMaxSaveNames candidates, so the limit
    // here is 5000.
    EXPECT_EQ(asked.back(), "/f/tax_4999.pdf");

    UniqueSavePath nothing_taken("/f", "tax.pdf", [](const std::filesystem::path&) { return false; });
    EXPECT_EQ(nothing_taken.next(), "/f/tax.pdf");
    // With nothing taken, each call still moves on, so a name handed out once is not offered
    // again.
    EXPECT_EQ(nothing_taken.next(), "/f/tax_1.pdf");
}

TEST(FilledFileNameTest, KeepsEverythingBeforeTheLastDot)
{
    EXPECT_EQ(filled_file_name("/f/tax.pdf"), "tax_filled.pdf");
    // Only the part after the last dot is replaced, and the result ends in lower-case .pdf even
    // for a .PDF source.
    EXPECT_EQ(filled_file_name("/f/tax.final.PDF"), "tax.final_filled.pdf");
}

TEST(NewFileTest, NeverReplacesANameTakenAfterItWasChosen)
{
    testing::TempDir dir;
    const auto raced = dir.write("a.pdf", "theirs");
    // a.pdf already exists when it is offered, like a name taken after it was chosen.
    std::vector<std::optional<std::filesystem::path>> offered = {raced, dir.path() / "b.pdf"};
    std::size_t asked = 0;

    auto file = NewFile::create_in(dir.path());
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->append("%PDF-ours").has_value());
    // at() throws if publish asks for a third name, so this also bounds how many names it tries.
    const auto saved = file->publish([&] { return offered.at(asked++); });

    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, dir.path() / "b.pdf");
    // The file already at a.pdf keeps its content; publish moved on to the next offered name.
    EXPECT_EQ(testing::read_file(raced), "theirs");
    EXPECT_EQ(testing::read_file(*saved), "%PDF-ours");
    // Exactly two names means no temporary file is left beside the published one.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.pdf", "b.pdf"}));
}

TEST(NewFileTest, WithNoNameLeftFailsAndLeavesNothingOnceDropped)
{
    testing::TempDir dir;
    {
        auto file = NewFile::create_in(dir.path());
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->append("%PDF-ours").has_value());
        UniqueSavePath none(dir.path(), "tax.pdf", [](const std::filesystem::path&) { return true; });

        // none.next() yields nullopt at once, which publish reports as file_exists.
        const auto saved = file->publish([&] { return none.next(); });

        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), std::make_error_code(std::errc::file_exists));
    }
    // Leaving the scope drops the unpublished file, which removes its temporary file.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(NewFileTest, LeavesNothingWhenTheFolderIsGone)
{
    testing::TempDir dir;
    EXPECT_FALSE(NewFile::create_in(dir.path() / "gone").has_value());
    // The failed create leaves no stray file in the parent folder.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// Bytes that differ from their neighbours, so a piece written twice, lost or out of order shows.
std::string numbered_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The pattern repeats only every 251 bytes, so a piece shifted by a block lands on
        // different values unless the block is a multiple of 251.
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

TEST(NewFileTest, WritesExactlyTheAppendedBytesWhereverThePiecesMeetTheWriteBlocks)
{
    constexpr std::size_t kBlock = NewFile::kWriteBlockBytes;
    // The pieces meet the write block in each way: nothing at all, empty pieces, many 3001-byte
    // pieces, a block filled exactly, one byte over, a full block arriving while bytes wait, and a
    // piece spanning more than two blocks.
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> rows = {
        {"nothing", {}},
        {"empty pieces", {0, 5, 0}},
        {"small pieces across blocks", std::vector<std::size_t>(900, 3001)},
        {"filling a block exactly", {kBlock / 2, kBlock / 2, 7}},
        {"one byte past a block", {kBlock - 1, 1, 1}},
        {"a block-sized piece after waiting bytes", {10, kBlock, 10}},
        {"a piece of more than a block", {3, 2 * kBlock + 3, kBlock - 3}},
    };
    for (const auto& [name, pieces] : rows) {
        SCOPED_TRACE(name);
        testing::TempDir dir;
        std::size_t total = 0;
        for (const auto piece : pieces) {
            total += piece;
        }
        const std::string content = numbered_bytes(total);
        auto file = NewFile::create_in(dir.path());
        ASSERT_TRUE(file.has_value());
        std::size_t at = 0;
        for (const auto piece : pieces) {
            ASSERT_TRUE(file->append(std::string_view(content).substr(at, piece)).has_value());
            at += piece;
        }
        const auto saved = file->publish([&] { return dir.path() / "out.pdf"; });
        ASSERT_TRUE(saved.has_value());
        // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing the whole content.
        EXPECT_TRUE(testing::read_file(*saved) == content);
    }
}

TEST(NewFileTest, DroppedAfterBlocksWereWrittenItLeavesNothing)
{
    testing::TempDir dir;
    {
        auto file = NewFile::create_in(dir.path());
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->append(numbered_bytes(NewFile::kWriteBlockBytes + 10)).has_value());
        // Once a block has been written, the temporary file is the folder's one name.
        ASSERT_EQ(names_in(dir.path()).size(), 1U);
    }
    // Dropping it unpublished removes that file.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// The size of the one file beside `kept` once it holds at least `size` bytes, or what it has when a generous wait
// ends.
std::optional<std::uintmax_t> wait_for_file_beside(const std::filesystem::path& folder,
                                                   std::string_view kept,
                                                   std::uintmax_t size)
{
    std::optional<std::uintmax_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each pass rereads the folder; the last entry other than kept that has a readable size is
        // the one reported.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::error_code error;
            // The error-code overload keeps a file that vanishes mid-scan from throwing.
            const auto length = std::filesystem::file_size(entry.path(), error);
            if (entry.path().filename() != kept && !error) {
                seen = length;
            }
        }
        if (seen && *seen >= size) {
            break;
        }
        // Polls every 10 ms and gives up at the 10-second deadline, returning whatever was last
        // seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
}

class DownloadTest : public FillFixture
{
protected:
    void serve_pdf(std::string_view session, testing::Answer answer)
    {
        server.on("GET", "/v1/sessions/" + std::string(session), {std::move(answer)});
    }

    // A submission of the current PDF, so the session remembers it.
    void submit(std::string session)
    {
        server.on("POST", "/v1/forms/upload", {ok_json(R"({"form_id":"form-1"})")});
        // The session id in this reply is what submit_fill returns, and what later downloads look
        // up.
        server.on("POST", "/v1/sessions", {ok_json(R"({"session_id":")" + session + R"("})")});
        ASSERT_EQ(testing::run_to_end(submit_fill(app, FillRequest{})).value(), session);
    }
};

TEST_F(DownloadTest, SavesBesideThePdfTheSessionWasSubmittedWith)
{
    const auto first = make_current("a/tax.pdf");
    submit("s-1");
    // Changing the current PDF after submitting must not move where s-1's result is saved.
    make_current("b/other.pdf");
    serve_pdf("s-1", pdf_answer(kFilledBytes));
    serve_pdf("unknown", pdf_answer(kFilledBytes));

    const auto a = fake.temp.path() / "a";
    const auto b = fake.temp.path() / "b";
    // Each download of s-1 finds the previous result at the name, so the numbering climbs:
    // tax_filled, tax_filled_1, tax_filled_2.
    EXPECT_EQ(testing::run_to_end(download_filled(app, "s-1")).value(), (a / "tax_filled.pdf").string());
    EXPECT_EQ(testing::run_to_end(download_filled(app, "s-1")).value(), (a / "tax_filled_1.pdf").string());
    EXPECT_EQ(testing::run_to_end(download_filled(app, "s-1")).value(), (a / "tax_filled_2.pdf").string());
    // A session not submitted here falls back to the PDF that is current at download time.
    EXPECT_EQ(testing::run_to_end(download_filled(app, "unknown")).value(), (b / "other_filled.pdf").string());

    // The submitted PDF stays remembered even when nothing is current any more.
    fake.state.clear_current_pdf();
    EXPECT_EQ(testing::run_to_end(download_filled(app, "s-1")).value(), (a / "tax_filled_3.pdf").string());
    // With no current PDF and none remembered for the session, the download fails with an Io
    // error.
    const auto none = testing::run_to_end(download_filled(app, "unknown"));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), AppError::io_message("No PDF file selected."));
}

TEST_F(DownloadTest, AnExistingNameIsNeverOverwrittenNorFollowed)
{
    using enum Entry::Kind;
    const std::vector<std::pair<std::string, std::vector<Entry>>> rows = {
        {"a file", {{"tax_filled.pdf"}}},
        {"a dangling link", {{"tax_filled.pdf", Link, "elsewhere.pdf"}}},
        {"a loop of links", {{"tax_filled.pdf", Link, "loop.pdf"}, {"loop.pdf", Link, "tax_filled.pdf"}}},
    };
    make_current("forms/tax.pdf");
    const auto folder = fake.temp.path() / "forms";
    for (const auto& [name, entries] : rows) {
        SCOPED_TRACE(name);
        make_entries(folder, entries);
        serve_pdf("s-1", pdf_answer(kFilledBytes));

        // Whatever sits at tax_filled.pdf pushes the save to tax_filled_1.pdf.
        EXPECT_EQ(testing::run_to_end(download_filled(app, "s-1")).value(), (folder / "tax_filled_1.pdf").string());
        // Nothing appears at the dangling link's target, so the link was not written through.
        EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.pdf"));
        std::set<std::string> expected = {"tax.pdf", "tax_filled_1.pdf"};
        for (const auto& entry : entries) {
            expected.insert(entry.name);
        }
        EXPECT_EQ(names_in(folder), expected);
        // Everything but the source PDF is removed, so the next row starts from the same folder.
        for (const auto& name : expected) {
            if (name != "tax.pdf") {
                std::filesystem::remove(folder / name);
            }
        }
    }
}

TEST_F(DownloadTest, FailedDownloadsLeaveNothingBehind)
{
    testing::Answer cut = pdf_answer(std::string(kFilledBytes) + std::string(4096, 'x'));
    // The body ends after its first 10 bytes.
    cut.cut_after = 10;
    // Cut off once a block has gone to the disk.
    testing::Answer cut_late = pdf_answer(std::string(kFilledBytes) + std::string(2 * NewFile::kWriteBlockBytes, 'x'));
    // Cutting past kWriteBlockBytes + 4096 means a block has already reached the temporary file,
    // so cleanup has something to remove.
    cut_late.cut_after = NewFile::kWriteBlockBytes + 4096;
    testing::Answer html = testing::Answer::with_status(200, "<html>oops</html>");
    // A 200 answer with an HTML body must still be refused as not a PDF.
    html.content_type = "text/html";

    // "%PD" is shorter than the "%PDF-" signature and fails like an empty body; only the 402 row
    // is a Payment error, all others are Api errors.
    const std::vector<std::tuple<std::string, testing::Answer, ErrorKind, std::string>> rows = {
        {"body cut off", cut, ErrorKind::Api, "Could not download the filled PDF. Please try again."},
        {"body cut off after a block",
         cut_late,
         ErrorKind::Api,
         "Could not download the filled PDF. Please try again."},
        {"empty body", pdf_answer(""), ErrorKind::Api, "Could not download the filled PDF. Please try again."},
        {"part of the signature",
         pdf_answer("%PD"),
         ErrorKind::Api,
         "Could not download the filled PDF. Please try again."},
        {"not a PDF", html, ErrorKind::Api, "Could not download the filled PDF. Please try again."},
        {"no answer", no_answer(), ErrorKind::Api, "Could not download the filled PDF. Please try again."},
        {"payment",
         testing::Answer::with_status(402, "{}"),
         ErrorKind::Payment,
         "No credits available. Please upgrade your plan to continue."},
    };
    make_current("forms/tax.pdf");
    for (const auto& [name, answer, kind, message] : rows) {
        SCOPED_TRACE(name);
        // The no-answer row uses its own session path.
        serve_pdf(name == "no answer" ? "s-drop" : "s-1", answer);
        const auto failed = testing::run_to_end(download_filled(app, name == "no answer" ? "s-drop" : "s-1"));
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().kind(), kind);
        EXPECT_EQ(failed.error().message(), message);
        // After each failure, only the source PDF remains in its folder.
        EXPECT_EQ(names_in(fake.temp.path() / "forms"), (std::set<std::string>{"tax.pdf"}));
    }
}

TEST_F(DownloadTest, TheFilledPdfIsWrittenToDiskWhileItArrives)
{
    make_current("forms/tax.pdf");
    const std::string body = std::string(kFilledBytes) + numbered_bytes(3 * NewFile::kWriteBlockBytes);
    testing::Answer halves = pdf_answer(body);
    // The body is sent in two halves, with before_chunk run as a chunk is about to go out.
    halves.chunk_size = body.size() / 2;
    // At most one write block of what has arrived waits in memory.
    const std::size_t written_at_half = body.size() / 2 - NewFile::kWriteBlockBytes;
    std::optional<std::uintmax_t> on_disk_at_half;
    halves.before_chunk = [&](std::size_t) {
        on_disk_at_half = wait_for_file_beside(fake.temp.path() / "forms", "tax.pdf", written_at_half);
    };
    serve_pdf("s-1", halves);

    const auto saved = testing::run_to_end(download_filled(app, "s-1"));

    ASSERT_TRUE(saved.has_value()) << saved.error().to_json().dump();
    ASSERT_TRUE(on_disk_at_half.has_value());
    EXPECT_GE(*on_disk_at_half, written_at_half);
    // And no more than what has arrived so far.
    EXPECT_LE(*on_disk_at_half, body.size() / 2);
    EXPECT_TRUE(testing::read_file(*saved) == body);
}

TEST_F(DownloadTest, TheSignatureMayArriveInPieces)
{
    // Bodies arrive one byte at a time, split at byte 3 inside "%PDF-", or as just the five
    // signature bytes in pieces of 2, 2 and 1; each must be saved byte for byte.
    const std::vector<std::tuple<std::string, std::string, std::size_t>> rows = {
        {"one byte at a time", std::string(kFilledBytes), 1},
        {"split inside the signature", std::string(kFilledBytes), 3},
        {"nothing but the signature", "%PDF-", 2},
    };
    make_current("forms/tax.pdf");
    for (const auto& [name, body, piece] : rows) {
        SCOPED_TRACE(name);
        testing::Answer pieces = pdf_answer(body);
        pieces.chunk_size = piece;
        serve_pdf("s-1", pieces);
        const auto saved = testing::run_to_end(download_filled(app, "s-1"));
        ASSERT_TRUE(saved.has_value()) << saved.error().to_json().dump();
        EXPECT_EQ(testing::read_file(*saved), body);
        // Removing the result keeps the next row's save at tax_filled.pdf.
        std::filesystem::remove(*saved);
    }
}

TEST_F(DownloadTest, AMissingFolderIsASaveError)
{
    make_current("forms/tax.pdf");
    // The folder is removed after its PDF became current, so the save has nowhere to go.
    std::filesystem::remove_all(fake.temp.path() / "forms");
    serve_pdf("s-1", pdf_answer(kFilledBytes));

    const auto failed = testing::run_to_end(download_filled(app, "s-1"));
    ASSERT_FALSE(failed.has_value());
    // A local save failure is an Io error, unlike the Api errors of a bad download.
    EXPECT_EQ(failed.error().kind(), ErrorKind::Io);
    EXPECT_EQ(failed.error().message(), "Could not save the filled PDF. Please check your disk space and try again.");
}

TEST_F(DownloadTest, StatusAndPdfAskForTheSameResourceWithTheSessionIdAsOneSegment)
{
    make_current("tax.pdf");
    // The route is written with the raw id and still matches; it serves the status answer first
    // and the PDF second, one per request.
    server.on("GET", "/v1/sessions/a b/../c", {ok_json(R"({"status":"failed"})"), pdf_answer(kFilledBytes)});

    EXPECT_EQ(testing::run_to_end(check_status(app, "a b/../c")).value().status, "failed");
    EXPECT_TRUE(testing::run_to_end(download_filled(app, "a b/../c")).has_value());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    for (const auto& request : requests) {
        // The space becomes %20 and each slash %2F, so the id stays one path segment and "../"
        // cannot climb out of /v1/sessions.
        EXPECT_EQ(request.target, "/v1/sessions/a%20b%2F..%2Fc");
    }
}

}  // namespace
}  // namespace quillbird::fill
