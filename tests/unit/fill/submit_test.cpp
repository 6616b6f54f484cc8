/*
 * Tests submit_fill, check_status and download_filled against the loopback server of FillFixture.
 * A submission reads the current PDF and uploads it to /v1/forms/upload unless the form cache
 * already has an id for the same content_key. It then starts a session at /v1/sessions, either as
 * a JSON body or as multipart parts when source files are given. Status and download both poll
 * /v1/sessions/{id}, with JSON and PDF Accept headers respectively. Further checks cover cache
 * hits, stale and failing cache entries, source-file parts, retries and problems that must stop
 * before any request.
 */
#include "fill/submit.hpp"

#include "call_command.hpp"
#include "fill/download.hpp"
#include "fill_fixture.hpp"
#include "support/run_to_end.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillbird::fill {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SubmitTest : public FillFixture
{
protected:
    // Scripts the answer for an upload, returning the given form id; a later call scripts the
    // answer the next upload gets.
    void serve_upload(std::string form_id = "form-1")
    {
        server.on("POST", "/v1/forms/upload", {ok_json(R"({"form_id":")" + form_id + R"("})")});
    }

    void serve_sessions(std::vector<testing::Answer> answers) { server.on("POST", "/v1/sessions", std::move(answers)); }

    // Reads form_id from each session request's JSON body in order; nlohmann::json::parse throws
    // on a body that is not JSON, so this suits only JSON-mode submissions.
    std::vector<std::string> session_form_ids() const
    {
        std::vector<std::string> ids;
        for (const auto& request : requests_to("POST", "/v1/sessions")) {
            ids.push_back(nlohmann::json::parse(request.body).at("form_id").get<std::string>());
        }
        return ids;
    }

    // No source files, so the session is sent as a JSON body; the log line of the first test calls
    // this mode=json.
    FillRequest json_request{.text_info = "", .profile_ids = {"p1", "p2"}, .file_paths = {}};
};

TEST_F(SubmitTest, MainRoadUploadsStartsPollsAndSavesTheFilledPdf)
{
    const auto pdf = make_current("forms/tax.pdf");
    serve_upload();
    serve_sessions({ok_json(R"({"session_id":"s-1","extra":1})")});
    // The unknown field "extra" in the session answer does not stop s-1 being returned.
    server.on("GET",
              "/v1/sessions/s-1",
              {ok_json(R"({})"),
               ok_json(R"({"status":"completed","id":"x","filling_status":{"fields_filled":3}})"),
               pdf_answer(kFilledBytes)});

    const auto outcome =
        call(app,
             "submit_fill",
             {{"textInfo", "   "}, {"profileIds", {"p1", "p2"}}, {"filePaths", nlohmann::json::array()}});
    ASSERT_EQ(answered(outcome), "s-1");
    // Missing fields are answered as null rather than left out, and unknown fields such as "id"
    // are dropped; fields_filled 3 comes through with null status and fields_total.
    EXPECT_EQ(answered(call(app, "check_status", {{"sessionId", "s-1"}})).dump(),
              R"({"status":null,"filling_status":null})");
    EXPECT_EQ(answered(call(app, "check_status", {{"sessionId", "s-1"}})).dump(),
              R"({"status":"completed","filling_status":{"status":null,"fields_filled":3,"fields_total":null}})");
    const auto saved = answered(call(app, "download_filled", {{"sessionId", "s-1"}}));

    // The filled copy lands beside the form with _filled before the extension: forms/tax.pdf
    // becomes forms/tax_filled.pdf.
    const auto expected_path = fake.temp.path() / "forms" / "tax_filled.pdf";
    EXPECT_EQ(saved, expected_path.string());
    EXPECT_EQ(testing::read_file(expected_path), kFilledBytes);

    const auto uploads = requests_to("POST", "/v1/forms/upload");
    ASSERT_EQ(uploads.size(), 1U);
    EXPECT_EQ(uploads[0].header("Authorization"), "Bearer access-1");
    ASSERT_EQ(uploads[0].parts.size(), 1U);
    EXPECT_EQ(uploads[0].parts[0].name, "files");
    EXPECT_EQ(uploads[0].parts[0].file_name, "tax.pdf");
    EXPECT_EQ(uploads[0].parts[0].content_type, "application/pdf");
    EXPECT_EQ(uploads[0].parts[0].content, kPdfBytes);

    const auto sessions = requests_to("POST", "/v1/sessions");
    ASSERT_EQ(sessions.size(), 1U);
    // The body holds the uploaded form's id, the profile ids in the order given and the text info.
    EXPECT_EQ(sessions[0].body, R"({"form_id":"form-1","profile_ids":["p1","p2"],"text_info":"   "})");
    EXPECT_THAT(sessions[0].header("Content-Type").value_or(""), HasSubstr("application/json"));
    EXPECT_EQ(sessions[0].header("Authorization"), "Bearer access-1");

    const auto polls = requests_to("GET", "/v1/sessions/s-1");
    // Two status polls ask for JSON and the download asks the same path for application/pdf.
    ASSERT_EQ(polls.size(), 3U);
    EXPECT_EQ(polls[0].header("Accept"), "application/json");
    EXPECT_EQ(polls[1].header("Accept"), "application/json");
    EXPECT_EQ(polls[2].header("Accept"), "application/pdf");
    EXPECT_TRUE(logs.contains(
        "[INFO][quillbird_desktop_lib::api::commands] fill submitted mode=json profiles=2 files=0 has_text_info=true"));
    EXPECT_TRUE(
        logs.contains("[INFO][quillbird_desktop_lib::api::commands] filled pdf saved path=" + expected_path.string()));
}

TEST_F(SubmitTest, SameContentIsUploadedOnceWhateverItsPathAndChangedContentAgain)
{
    make_current("a/form.pdf");
    serve_upload();
    serve_sessions({ok_json(R"({"session_id":"s-1"})"), ok_json(R"({"session_id":"s-2"})")});
    ASSERT_TRUE(testing::run_to_end(submit_fill(app, json_request)).has_value());

    // The cache key is the content, not the path, so a copy under another name reuses form-1
    // without uploading.
    make_current("b/copy.pdf");  // same bytes elsewhere: a hit
    ASSERT_EQ(testing::run_to_end(submit_fill(app, json_request)).value(), "s-2");
    EXPECT_EQ(requests_to("POST", "/v1/forms/upload").size(), 1U);

    serve_upload("form-2");
    make_current("b/copy.pdf", "%PDF-1.7 changed");  // a miss
    ASSERT_TRUE(testing::run_to_end(submit_fill(app, json_request)).has_value());
    EXPECT_EQ(requests_to("POST", "/v1/forms/upload").size(), 2U);
    // The first two sessions reuse form-1; only the changed bytes bring form-2.
    EXPECT_THAT(session_form_ids(), ElementsAre("form-1", "form-1", "form-2"));
}

TEST_F(SubmitTest, StaleCachedFormIsDroppedUploadedAgainAndReplaced)
{
    make_current("form.pdf");
    // Seeds the cache with an id the server will now reject.
    const auto key = content_key(kPdfBytes);
    fake.state.form_cache_insert(key, "old-form");
    serve_upload("form-new");
    // The 404 on the cached id drops it; the form is uploaded again and the second session answer
    // succeeds with the new id.
    serve_sessions({testing::Answer::with_status(404, R"({"error_message":"Form expired."})"),
                    ok_json(R"({"session_id":"s-9"})")});

    ASSERT_EQ(testing::run_to_end(submit_fill(app, json_request)).value(), "s-9");

    EXPECT_THAT(session_form_ids(), ElementsAre("old-form", "form-new"));
    EXPECT_EQ(fake.state.form_cache_get(key), "form-new");
    // The warning carries the content hash and the server's error_message text.
    EXPECT_TRUE(logs.contains("[WARN][quillbird_desktop_lib::api::fill] cache-hit session failed hash=" + key
                              + " err=Form expired."));
}

TEST_F(SubmitTest, EntryOfAFreshUploadStaysWhenItsSessionFails)
{
    make_current("form.pdf");
    serve_upload();
    // A 402 maps to ErrorKind::Payment, yet the entry written by this upload is left in place.
    serve_sessions({testing::Answer::with_status(402, "{}")});

    const auto failed = testing::run_to_end(submit_fill(app, json_request));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), ErrorKind::Payment);
    EXPECT_EQ(fake.state.form_cache_get(content_key(kPdfBytes)), "form-1");
}

TEST_F(SubmitTest, NoNetworkWithACachedFormEndsInTheUploadErrorAndAnEmptyEntry)
{
    make_current("form.pdf");
    const auto key = content_key(kPdfBytes);
    fake.state.form_cache_insert(key, "form-1");
    // Every connection is refused: the cached id's session fails, its entry is dropped, and the
    // upload that follows fails too, so the upload's message is the one returned.
    fake.endpoints.api_base = testing::refused_url("");

    const auto failed = testing::run_to_end(submit_fill(app, json_request));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(),
              "Could not upload the PDF. Please check your internet connection and try again.");
    EXPECT_EQ(fake.state.form_cache_get(key), std::nullopt);
}

TEST_F(SubmitTest, SourceFilesGoAsMultipartPartsInOrder)
{
    make_current("form.pdf");
    const auto doc = fake.temp.write("src/cv.docx", "docx-bytes").string();
    const auto same_name = fake.temp.write("other/cv.docx", "second").string();
    const auto plain = fake.temp.write("src/notes", "n").string();
    serve_upload();
    serve_sessions({ok_json(R"({"session_id":"s-1"})")});

    // Parts go formId, textInfo, one profileIds part per id, then one files part per path in
    // order; duplicate file names are kept, the type follows the extension, and a name with none
    // is sent as application/octet-stream.
    const FillRequest request{.text_info = "hi", .profile_ids = {"p1", "p2"}, .file_paths = {doc, same_name, plain}};
    ASSERT_EQ(testing::run_to_end(submit_fill(app, request)).value(), "s-1");

    const auto sessions = requests_to("POST", "/v1/sessions");
    ASSERT_EQ(sessions.size(), 1U);
    std::vector<std::string> seen;
    for (const auto& part : sessions[0].parts) {
        seen.push_back(part.name + "|" + part.file_name + "|" + part.content_type + "|" + part.content);
    }
    EXPECT_THAT(seen,
                ElementsAre("formId|||form-1",
                            "textInfo|||hi",
                            "profileIds|||p1",
                            "profileIds|||p2",
                            "files|cv.docx|application/vnd.openxmlformats-officedocument.wordprocessingml.document|"
                            "docx-bytes",
                            "files|cv.docx|application/vnd.openxmlformats-officedocument.wordprocessingml.document|"
                            "second",
                            "files|notes|application/octet-stream|n"));
}

TEST_F(SubmitTest, MultipartSessionIsSentOnceAndAMissingSourceSendsNothing)
{
    make_current("form.pdf");
    const auto doc = fake.temp.write("cv.txt", "x").string();
    serve_upload();
    // A single 503 is scripted; the multipart session is sent only once, so that 503 is the final
    // answer.
    serve_sessions({testing::Answer::with_status(503)});

    const FillRequest with_file{.text_info = "", .profile_ids = {}, .file_paths = {doc}};
    const auto busy = testing::run_to_end(submit_fill(app, with_file));
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().message(), "The server encountered an error. Please try again.");
    EXPECT_EQ(requests_to("POST", "/v1/sessions").size(), 1U);

    const FillRequest missing{.text_info = "", .profile_ids = {}, .file_paths = {doc, doc + ".gone"}};
    const auto unread = testing::run_to_end(submit_fill(app, missing));
    ASSERT_FALSE(unread.has_value());
    // The expected error copies the actual diagnostic, so the message naming the last path
    // component is what is compared, and the dereference needs a diagnostic to exist.
    EXPECT_EQ(unread.error(), AppError::io("Could not read source file: cv.txt.gone", *unread.error().diagnostic()));
    EXPECT_EQ(requests_to("POST", "/v1/sessions").size(), 1U);  // neither try of the second submission sent
}

TEST_F(SubmitTest, CurrentPdfProblemsAreReportedBeforeAnythingIsSent)
{
    // Three cases, each with its own message: no current path, a deleted file, and a directory.
    const auto no_pdf = testing::run_to_end(submit_fill(app, json_request));
    ASSERT_FALSE(no_pdf.has_value());
    EXPECT_EQ(no_pdf.error(), AppError::io_message("No PDF file selected."));

    fake.state.set_current_pdf_path((fake.temp.path() / "deleted.pdf").string());
    const auto gone = testing::run_to_end(submit_fill(app, json_request));
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().message(), "The PDF is no longer available. Please drop the file again.");

    // Writing dir.pdf/x creates the directory dir.pdf, whose path becomes the current PDF.
    fake.state.set_current_pdf_path(fake.temp.write("dir.pdf/x", "").parent_path().string());
    const auto folder = testing::run_to_end(submit_fill(app, json_request));
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message(), "Could not read the PDF file. Please try a different file.");
    // One check covers all three cases: none of them sent a request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SubmitTest, NothingIsSentWithoutAValidSignIn)
{
    make_current("form.pdf");
    // With the tokens cleared the failure is of kind Auth, and not even the upload is attempted.
    ASSERT_TRUE(auth::clear_tokens(app).has_value());
    const auto failed = testing::run_to_end(submit_fill(app, json_request));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), ErrorKind::Auth);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quillbird::fill
