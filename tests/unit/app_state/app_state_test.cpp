/*
 * Checks AppState, the shared state of the running app: the current PDF and its source label, the
 * Drive folder the PDF came from, a pending Drive open-with request, a form cache, and the flag
 * that cancels a Drive download. Most tests build a bare AppState directly. One uses a fake app to
 * check that lookups through an app handle return one shared HTTP client and the same state
 * object. A last test pins down the JSON form of a Drive open-with request.
 */
#include "app/app_state.hpp"

#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbird::app {
namespace {

using integrations::google::drive::DriveOpenWithRequest;

// kFirst has no resource key, while kSecond has an empty user id and a key, so the JSON test can
// check null against a string value.
const DriveOpenWithRequest kFirst{.file_id = "f1", .user_id = "u1", .resource_key = std::nullopt};
const DriveOpenWithRequest kSecond{.file_id = "f2", .user_id = "", .resource_key = "rk"};

TEST(AppState, StartsWithTheInitialPdfAsGivenAndNothingElse)
{
    AppState state("../forms/w-9.PDF", nullptr);

    // The initial path is kept exactly as given, relative and upper-case, without being resolved.
    EXPECT_EQ(state.require_current_pdf_path(), Result<std::string>("../forms/w-9.PDF"));
    EXPECT_EQ(state.current_pdf_source_label(), std::nullopt);
    EXPECT_EQ(state.current_drive_origin(), std::nullopt);
    EXPECT_EQ(state.take_pending_drive_open(), std::nullopt);
    // The cancel flag starts lowered.
    EXPECT_FALSE(state.drive_open_cancel()->load());
}

TEST(AppState, WithoutAPdfRequiringOneIsAnIoError)
{
    testing::LogCapture log;
    AppState state(std::nullopt, nullptr);

    // A missing PDF gives an Io error with no diagnostic and writes no log line.
    const auto path = state.require_current_pdf_path();

    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().kind(), ErrorKind::Io);
    EXPECT_EQ(path.error().message(), "No PDF file selected.");
    EXPECT_EQ(path.error().diagnostic(), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
}

TEST(AppState, ClearingTheCurrentPdfClearsItsLabelToo)
{
    AppState state("a.pdf", nullptr);
    state.set_current_pdf_path("b.pdf");
    state.set_pdf_source_label("Google Drive");
    EXPECT_EQ(state.require_current_pdf_path(), Result<std::string>("b.pdf"));

    // Clearing drops both the path and the label set for it.
    state.clear_current_pdf();

    EXPECT_FALSE(state.require_current_pdf_path().has_value());
    EXPECT_EQ(state.current_pdf_source_label(), std::nullopt);
}

TEST(AppState, DriveOriginAnswersTheFolderOnlyWhenOneIsKnown)
{
    AppState state(std::nullopt, nullptr);

    state.set_drive_origin("folder-1");
    EXPECT_EQ(state.current_drive_origin(), "folder-1");

    // Setting nullopt has the same effect as clear_drive_origin.
    state.set_drive_origin(std::nullopt);
    EXPECT_EQ(state.current_drive_origin(), std::nullopt);

    state.set_drive_origin("folder-2");
    state.clear_drive_origin();
    EXPECT_EQ(state.current_drive_origin(), std::nullopt);
}

TEST(AppState, ThePendingRequestIsTakenOnceAndALaterOneReplacesIt)
{
    AppState state(std::nullopt, nullptr);
    state.set_pending_drive_open(kFirst);
    // Taking returns the request and empties the slot, so a second take gives nothing. A second
    // set before any take overwrites the first.
    EXPECT_EQ(take_pending_drive_open(state), kFirst);
    EXPECT_EQ(take_pending_drive_open(state), std::nullopt);

    state.set_pending_drive_open(kFirst);
    state.set_pending_drive_open(kSecond);
    EXPECT_EQ(take_pending_drive_open(state), kSecond);
    EXPECT_EQ(take_pending_drive_open(state), std::nullopt);
}

TEST(AppState, TheFormCacheLooksUpInsertsReplacesAndRemoves)
{
    AppState state(std::nullopt, nullptr);
    EXPECT_EQ(state.form_cache_get("abc"), std::nullopt);

    state.form_cache_insert("abc", "form-1");
    // Inserting an existing key replaces its value. Removing a key that was never there does
    // nothing and leaves other keys alone.
    state.form_cache_insert("abc", "form-2");
    state.form_cache_insert("def", "form-3");
    EXPECT_EQ(state.form_cache_get("abc"), "form-2");

    state.form_cache_remove("abc");
    state.form_cache_remove("never-there");
    EXPECT_EQ(state.form_cache_get("abc"), std::nullopt);
    EXPECT_EQ(state.form_cache_get("def"), "form-3");
}

TEST(AppState, LookupsHandOutTheOneSharedHttpClient)
{
    testing::FakeApp app;
    const auto handle = app.handle();

    const auto client = clone_api_client(handle);
    const auto [app_copy, client_too] = clone_app_and_api_client(handle);

    ASSERT_NE(client, nullptr);
    // Both lookups return the same client pointer, and the copied app refers to the very state
    // object of the fake app.
    EXPECT_EQ(client, client_too);
    EXPECT_EQ(&app_copy.state, &app.state);
}

TEST(CancelDriveOpen, RaisesTheFlagADownloadHoldsAndLogsIt)
{
    AppState state(std::nullopt, nullptr);
    // This handle is taken before cancelling and still sees the flag raised, so a download holding
    // it learns of the cancel.
    const auto held_by_download = state.drive_open_cancel();
    testing::LogCapture log;

    cancel_drive_open(state);

    EXPECT_TRUE(held_by_download->load());
    EXPECT_EQ(
        log.lines(),
        std::vector<std::string>{
            "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] drive open-with canceled by user"});
}

TEST(DriveOpenWithRequestJson, HasTheThreeCamelCaseKeysWithANullKeyWhenThereIsNone)
{
    // Keys are camelCase. A missing resource key becomes null, while an empty user id stays an
    // empty string.
    EXPECT_EQ(to_json(kFirst).dump(), R"({"fileId":"f1","userId":"u1","resourceKey":null})");
    EXPECT_EQ(to_json(kSecond).dump(), R"({"fileId":"f2","userId":"","resourceKey":"rk"})");
}

}  // namespace
}  // namespace quillbird::app
