/*
 * Runs the Drive open-with and picker commands end to end against a fake Drive server, then checks
 * the saved file, the progress messages on the caller's channel, the current PDF, the log and the
 * errors. The fixture points the app's Drive and userinfo endpoints at the fakes and creates a
 * Downloads folder under the fixture's temp folder. It also marks a prior PDF as current, and
 * SetUp connects an account. Helpers open or select file F1 and run the returned task to
 * completion. Others list the folder, the progress messages and the content requests, so each test
 * can show that a failure leaves no file and keeps the prior PDF current.
 */
#include "app/app_state.hpp"
#include "app/commands.hpp"
#include "app/dispatcher.hpp"
#include "fakes/google_drive.hpp"
#include "google_fixture.hpp"
#include "integrations/google/drive/file_commands.hpp"
#include "integrations/google/drive/open_file.hpp"
#include "support/promised_responder.hpp"
#include "support/run_to_end.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace quillbird::integrations::google {
namespace {

using namespace std::chrono_literals;
using drive::DriveOpenWithRequest;
using testing::Answer;

// 35 bytes long, so a download with a declared length reports a total of 35.0, and a fake that
// holds or drops after 4 bytes stops partway.
constexpr std::string_view kContent = "%PDF-1.7 twelve bytes and then some";
constexpr std::string_view kAccount = "1234567890";  // the id GoogleFixture::connect stores
// Progress messages go to this channel id; the dispatcher test passes the same number, 7, in its
// channel argument.
constexpr std::int64_t kChannel = 7;
// Log target of the Drive command code, used to build the expected log lines.
constexpr std::string_view kCommandsTarget = "quillbird_desktop_lib::integrations::google::drive::commands";

std::string text_of(const std::filesystem::path& path)
{
    return testing::read_file(path);
}

class DriveDownloadTest : public GoogleFixture
{
protected:
    // The endpoints and the prior current PDF are set here, so they are already in place when
    // SetUp calls connect().
    DriveDownloadTest()
    {
        fake.endpoints.google_drive_api = drive.api_url();
        fake.endpoints.google_userinfo = server.url("/v1/userinfo");
        std::filesystem::create_directories(downloads);
        // A known current PDF with no source label; the failure tests check that it survives.
        fake.state.set_current_pdf_path("/loaded/before.pdf");
    }

    void SetUp() override { connect(); }

    // Registers file F1 with the shared content; media sets how the fake serves the body: pieces,
    // declared length, holds, drops or status.
    void add_form(fakes::MediaDelivery media = {}, std::string name = "Form.pdf")
    {
        drive.add_file("F1",
                       fakes::DriveFile{.name = std::move(name),
                                        .content = std::string(kContent),
                                        .resource_key = std::nullopt,
                                        .media = media});
    }

    // By default this opens F1 for the connected account with no resource key, with progress going
    // to kChannel on caller.
    Result<fill::PdfInfo> open(DriveOpenWithRequest request = {"F1", std::string(kAccount), std::nullopt})
    {
        return testing::run_to_end(drive::open_drive_file(app, request, app::Channel(caller, kChannel), settings));
    }

    // Picker path: on success the parent folder becomes the current Drive origin.
    Result<fill::PdfInfo> select(std::string file_name, std::optional<std::string> parent = "folder-9")
    {
        return testing::run_to_end(drive::select_drive_pdf(
            app, drive::DrivePickerParams{"F1", std::move(file_name), std::move(parent)}, settings));
    }

    // Every entry of the Downloads folder, hidden temporary files included.
    std::set<std::string> downloaded_files() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(downloads)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::vector<std::string> progress() const
    {
        std::vector<std::string> messages;
        for (const auto& message : caller->messages(kChannel)) {
            messages.push_back(message.dump());
        }
        return messages;
    }

    // Counts only content requests, not metadata lookups, so a test can show a body was fetched
    // once or not at all.
    int media_requests() const
    {
        const auto requests = drive.file_requests();
        return static_cast<int>(std::count_if(
            requests.begin(), requests.end(), [](const fakes::DriveFileRequest& request) { return request.media; }));
    }

    // A failure must leave the PDF set in the constructor current, with no source label.
    void expect_current_pdf_unchanged()
    {
        EXPECT_EQ(fake.state.require_current_pdf_path().value_or(""), "/loaded/before.pdf");
        EXPECT_EQ(fake.state.current_pdf_source_label(), std::nullopt);
    }

    fakes::GoogleDrive drive;
    std::filesystem::path downloads = fake.temp.path() / "Downloads";
    // The 300ms stall limit keeps the stall row short; the test that must end only by a cancel
    // raises it.
    drive::DriveFileSettings settings{.downloads_folder = [this] { return std::optional(downloads); },
                                      .stall_limit = 300ms};
    // Records channel messages and the final answer; tests replace it to start from an empty
    // message list.
    std::shared_ptr<testing::PromisedResponder> caller = std::make_shared<testing::PromisedResponder>();
};

TEST_F(DriveDownloadTest, OpenStreamsTheFileWithProgressAndMakesItCurrent)
{
    struct Row
    {
        std::string name;
        fakes::MediaDelivery media;
    };

    // The same body served three ways: whole with a declared length, in five-byte pieces with it,
    // and in five-byte pieces without it, where total is null.
    const std::vector<Row> rows = {
        {"with its length, at once", {}},
        {"with its length, in pieces", {.piece_size = 5}},
        {"without a length", {.declare_length = false, .piece_size = 5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh caller, an empty Downloads folder and a re-added file, so messages
        // and files from an earlier row are not counted.
        caller = std::make_shared<testing::PromisedResponder>();
        std::filesystem::remove_all(downloads);
        std::filesystem::create_directories(downloads);
        add_form(row.media);

        const auto opened = open();

        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        EXPECT_EQ(opened->name, "Form.pdf");
        EXPECT_EQ(opened->path, (downloads / "Form.pdf").string());
        EXPECT_EQ(opened->source_label, "Google Drive");
        EXPECT_EQ(downloaded_files(), std::set<std::string>{"Form.pdf"});
        EXPECT_EQ(text_of(downloads / "Form.pdf"), kContent);
        EXPECT_EQ(fake.state.require_current_pdf_path().value_or(""), opened->path);
        // Open-with records no Drive origin, unlike select.
        EXPECT_EQ(fake.state.current_drive_origin(), std::nullopt);

        // One message before the first chunk, one after each: the byte count grows to the whole body.
        const auto messages = caller->messages(kChannel);
        ASSERT_GE(messages.size(), 2U);
        // With a declared length every message carries total 35.0; without one, total is null.
        const app::Json total = row.media.declare_length ? app::Json(double(kContent.size())) : app::Json(nullptr);
        EXPECT_EQ(messages.front().dump(), app::Json({{"downloaded", 0.0}, {"total", total}}).dump());
        EXPECT_EQ(messages.back()["downloaded"], double(kContent.size()));
        // Strictly growing counts mean no message repeats a count: with five-byte pieces, for
        // example, 0, 5, 10 and so on up to 35.
        for (std::size_t i = 1; i < messages.size(); ++i) {
            EXPECT_GT(messages[i]["downloaded"].get<double>(), messages[i - 1]["downloaded"].get<double>());
            EXPECT_EQ(messages[i]["total"], total);
        }
    }
    // Checked once, after all rows have been opened.
    EXPECT_TRUE(log.contains("[INFO][quillbird_desktop_lib::integrations::google::drive::commands] pdf accepted "
                             "source=drive-open-with"));
}

TEST_F(DriveDownloadTest, AnEmptyBodyGivesOneMessageAndAnEmptyFile)
{
    drive.add_file("F1", fakes::DriveFile{.name = "Empty.pdf", .content = "", .resource_key = std::nullopt});

    const auto opened = open();

    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    // With an empty body the first message is also the last: 0 downloaded of a declared 0.
    EXPECT_EQ(progress(), std::vector<std::string>{R"({"downloaded":0.0,"total":0.0})"});
    EXPECT_EQ(text_of(downloads / "Empty.pdf"), "");
}

TEST_F(DriveDownloadTest, BothRequestsCarryTheResourceKey)
{
    drive.add_file("F1", fakes::DriveFile{.name = "Shared.pdf", .content = "%PDF-", .resource_key = "0-key"});

    ASSERT_TRUE(open({"F1", std::string(kAccount), "0-key"}).has_value());

    // Both the metadata request (media false) and the content request (media true) carry the
    // F1/0-key pair.
    EXPECT_EQ(drive.file_requests(),
              (std::vector<fakes::DriveFileRequest>{{"F1", false, "F1/0-key"}, {"F1", true, "F1/0-key"}}));
}

TEST_F(DriveDownloadTest, ABodyCutOffLeavesNothingAndIsNotRequestedAgain)
{
    struct Row
    {
        std::string name;
        fakes::MediaDelivery media;
    };

    // In each row the fake stops after 4 bytes: it either holds the connection past the 300ms
    // stall limit or drops it.
    const std::vector<Row> rows = {
        {"a stall", {.hold_after = 4}},
        {"a dropped connection with a length", {.drop_after = 4}},
        {"a dropped connection without a length", {.declare_length = false, .drop_after = 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh fake per row makes each row's request count start at zero; the endpoint is
        // pointed at it before the open.
        fakes::GoogleDrive own_drive;
        fake.endpoints.google_drive_api = own_drive.api_url();
        own_drive.add_file("F1",
                           fakes::DriveFile{.name = "Form.pdf",
                                            .content = std::string(kContent),
                                            .resource_key = std::nullopt,
                                            .media = row.media});

        const auto opened = open();

        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind(), ErrorKind::Integration);
        EXPECT_EQ(opened.error().message(),
                  "Could not download the file. Check your internet connection and try again.");
        EXPECT_TRUE(downloaded_files().empty());
        const auto requests = own_drive.file_requests();
        // Exactly one content request: a body that was cut off is not requested again.
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.media; }), 1);
        expect_current_pdf_unchanged();
    }
}

TEST_F(DriveDownloadTest, ACancelMidBodyRemovesThePartAndSaysOpeningWasCanceled)
{
    // The body holds after 4 bytes. The handler cancels when the 4-byte message arrives and only
    // then releases the rest, so the download sees the cancel while bytes are still to come.
    add_form({.hold_after = 4});
    caller->on_channel_message = [this](const app::Json& message) {
        if (message["downloaded"] == 4.0) {
            app::cancel_drive_open(fake.state);
            drive.release_media();
        }
    };

    const auto opened = open();

    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), AppError::integration_message("Opening from Google Drive was canceled."));
    EXPECT_TRUE(downloaded_files().empty());
    // The 4-byte message is the last one; no progress is reported after the cancel.
    EXPECT_EQ(progress().back(), R"({"downloaded":4.0,"total":35.0})");
    expect_current_pdf_unchanged();
    EXPECT_TRUE(log.contains(fmt::format("[INFO][{}] drive open-with download canceled", kCommandsTarget)));
}

TEST_F(DriveDownloadTest, ACancelWhileTheBodyIsStalledEndsTheOpenWithoutWaitingForBytes)
{
    add_form({.hold_after = 4});
    // A 120s stall limit, with the body never released, so only the cancel can end the transfer
    // within the 60s bound checked below.
    settings.stall_limit = 120s;
    caller->on_channel_message = [this](const app::Json& message) {
        if (message["downloaded"] == 4.0) {
            app::cancel_drive_open(fake.state);
        }
    };
    const auto start = std::chrono::steady_clock::now();

    const auto opened = open();

    // The content is never released: only the cancel ends the transfer, long before the stall limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), AppError::integration_message("Opening from Google Drive was canceled."));
    EXPECT_TRUE(downloaded_files().empty());
    expect_current_pdf_unchanged();
}

TEST_F(DriveDownloadTest, ACancelBeforeTheContentAnswersIsLoggedAsACancelAndNotAsAnError)
{
    // hold_headers keeps the content answer from starting, so the cancel lands before any header.
    add_form({.hold_headers = true});
    // Cancels once the content is asked for; the fake holds its answer, so no header has come by then.
    const std::jthread canceller([this](const std::stop_token& stop) {
        // The jthread's destructor requests stop and joins, so this loop also ends if the open
        // returns without asking for the content.
        while (!stop.stop_requested() && media_requests() == 0) {
            std::this_thread::sleep_for(10ms);
        }
        app::cancel_drive_open(fake.state);
    });

    const auto opened = open();

    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), AppError::integration_message("Opening from Google Drive was canceled."));
    EXPECT_TRUE(downloaded_files().empty());
    expect_current_pdf_unchanged();
    EXPECT_TRUE(log.contains(fmt::format("[INFO][{}] drive open-with download canceled", kCommandsTarget)));
    // The request log must record the cancelled content request at INFO, and no line anywhere may
    // be at ERROR level.
    const auto requests = log.lines_of("quillbird_desktop_lib::api::logging_middleware");
    EXPECT_TRUE(std::ranges::any_of(requests, [](const std::string& line) {
        return line.starts_with("[INFO]") && line.contains("alt=media -> canceled by its receiver (");
    }));
    for (const auto& line : log.lines()) {
        EXPECT_FALSE(line.starts_with("[ERROR]")) << line;
    }
}

TEST_F(DriveDownloadTest, ACancelBeforeTheOpenStartsIsForgotten)
{
    add_form();
    // A cancel raised before the open starts is cleared by it, so this open still succeeds.
    app::cancel_drive_open(fake.state);

    EXPECT_TRUE(open().has_value());
}

TEST_F(DriveDownloadTest, A401ForTheContentClearsTheConnectionOnce)
{
    // A 401 on the content clears the stored tokens and emits exactly one disconnect event; no
    // progress is sent because the body never started.
    add_form({.status = 401});

    const auto opened = open();

    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message(), kExpired);
    EXPECT_TRUE(store_is_empty());
    EXPECT_EQ(disconnect_events(), one_disconnect_event());
    EXPECT_TRUE(downloaded_files().empty());
    EXPECT_TRUE(progress().empty());
}

TEST_F(DriveDownloadTest, NamesAreMadeSafeAndANameThatIsNoPdfIsRefusedBeforeTheDownload)
{
    // Each '/' becomes '_', so the name stays one file inside Downloads.
    add_form({}, "../../outside.pdf");
    const auto opened = open();
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->path, (downloads / ".._.._outside.pdf").string());

    // F1 now has a non-PDF name. It is refused before any content request, so the count stays at
    // the 1 made by the first open.
    add_form({}, "notes.txt");
    const auto refused = open();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), AppError::io_message("Only PDF files are supported."));
    EXPECT_EQ(media_requests(), 1);
    EXPECT_EQ(downloaded_files(), std::set<std::string>{".._.._outside.pdf"});
}

TEST_F(DriveDownloadTest, TheAccountIsCheckedBeforeAnyDriveRequest)
{
    struct Row
    {
        std::string name;
        std::function<void()> prepare;
        std::string user_id;
        std::string message;
    };

    // The id must equal the stored one exactly: one differing digit, a trailing blank or an empty
    // id are all treated as another account.
    const std::vector<Row> rows = {
        {"no Google account connected",
         [this] { ASSERT_TRUE(clear_service_store(app, kStoreFile).has_value()); },
         std::string(kAccount),
         "Connect Google Drive to open this file."},
        {"another account", [] {}, "1234567891", std::string(drive::kOtherAccountMessage)},
        {"a trailing blank", [] {}, std::string(kAccount) + " ", std::string(drive::kOtherAccountMessage)},
        {"an empty id", [] {}, "", std::string(drive::kOtherAccountMessage)},
    };
    add_form();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        connect();
        row.prepare();
        // A cancel raised before each open lets the check below show that an open refused on the
        // account still clears the flag.
        app::cancel_drive_open(fake.state);

        const auto opened = open({"F1", row.user_id, std::nullopt});

        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error(), AppError::integration_message(row.message));
        EXPECT_FALSE(fake.state.drive_open_cancel()->load());
    }
    // Across all rows nothing reached Drive or the userinfo endpoint, and nothing was saved or
    // reported.
    EXPECT_TRUE(drive.file_requests().empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(downloaded_files().empty());
    EXPECT_TRUE(progress().empty());
}

TEST_F(DriveDownloadTest, AnAccountIdNotYetStoredIsFetchedOnceAndKept)
{
    // With tokens but no stored id, the first open fetches userinfo and stores its sub. The
    // comparison is case-sensitive, so 'ada-7' is refused even though 'Ada-7' is then stored. The
    // second open uses the stored id, so only one userinfo request is made.
    ASSERT_TRUE(clear_service_store(app, kStoreFile).has_value());
    ASSERT_TRUE(store_google_tokens(app, kStoreFile, "old-access", 3600, "old-refresh").has_value());
    server.on("GET", "/v1/userinfo", {Answer::with_status(200, R"({"sub":"Ada-7","email":"ada@example.com"})")});
    add_form();

    const auto mismatch = open({"F1", "ada-7", std::nullopt});
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error().message(), drive::kOtherAccountMessage);
    EXPECT_EQ(stored(kGoogleUserIdKey), "Ada-7");

    EXPECT_TRUE(open({"F1", "Ada-7", std::nullopt}).has_value());
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(DriveDownloadTest, SelectSavesUnderAFreeNameAndKeepsTheDriveFolder)
{
    add_form();
    const auto form = downloads / "Form.pdf";
    const auto form_1 = downloads / "Form_1.pdf";
    // Form.pdf and Form_1.pdf already exist, so the download must go to Form_2.pdf and leave both
    // files untouched.
    std::ofstream(form) << "mine";
    std::ofstream(form_1) << "mine too";

    const auto selected = select("Form.pdf");

    ASSERT_TRUE(selected.has_value()) << selected.error().message();
    EXPECT_EQ(selected->name, "Form_2.pdf");
    EXPECT_EQ(selected->path, (downloads / "Form_2.pdf").string());
    EXPECT_EQ(selected->source_label, "Google Drive");
    EXPECT_EQ(text_of(downloads / "Form_2.pdf"), kContent);
    EXPECT_EQ(text_of(form), "mine");
    EXPECT_EQ(text_of(form_1), "mine too");
    EXPECT_EQ(downloaded_files(), (std::set<std::string>{"Form.pdf", "Form_1.pdf", "Form_2.pdf"}));
    // Select also records folder-9 as the Drive origin and emits pdf-changed once.
    EXPECT_EQ(fake.state.current_drive_origin(), "folder-9");
    EXPECT_EQ(fake.events.emitted(), (std::vector<testing::EmittedEvent>{{"pdf-changed", nullptr}}));
    // The log keeps the requested name, not the saved one.
    EXPECT_TRUE(log.contains(fmt::format("[INFO][{}] drive pdf selected filename=Form.pdf", kCommandsTarget)));
}

TEST_F(DriveDownloadTest, SelectFailuresLeaveNoFileAndTheCurrentPdf)
{
    struct Row
    {
        std::string name;
        std::string file_name;
        std::function<void()> prepare;
        std::optional<std::string> message;  // nothing: the token's own error
        int media_requests;
    };

    // Each row states how many content requests it may make: none for refusals before the
    // download, three for a Drive that answers 503 every time.
    const std::vector<Row> rows = {
        {"a name that is no PDF", "Form", [] {}, "Only PDF files are supported.", 0},
        {"no Downloads folder",
         "Form.pdf",
         [this] {
             settings.downloads_folder = [] {
                 return std::optional<std::filesystem::path>();
             };
         },
         "Could not find your Downloads folder.",
         0},
        {"no Drive account",
         "Form.pdf",
         [this] { ASSERT_TRUE(clear_service_store(app, kStoreFile).has_value()); },
         std::nullopt,
         0},
        {"Drive answers 503 every time", "Form.pdf", [this] { drive.fail_with(503); }, std::string(kUnavailable), 3},
    };
    add_form();
    // Rows change the settings, the stored account and the fake's forced status, so each row
    // restores all three before running.
    const auto own_settings = settings;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        connect();
        settings = own_settings;
        drive.fail_with(0);
        // Counted per row, because the fake's request list grows across rows.
        const int requests_before = media_requests();
        row.prepare();

        const auto selected = select(row.file_name);

        ASSERT_FALSE(selected.has_value());
        if (row.message) {
            EXPECT_EQ(selected.error().message(), *row.message);
        }
        EXPECT_EQ(media_requests() - requests_before, row.media_requests);
        EXPECT_TRUE(downloaded_files().empty());
        expect_current_pdf_unchanged();
    }
    // No row emitted pdf-changed.
    EXPECT_TRUE(fake.events.emitted().empty());
}

TEST_F(DriveDownloadTest, TheCommandsAnswerThroughTheDispatcherWithProgressOnTheCallersChannel)
{
    add_form();
    // Arguments arrive as JSON. The onProgress object with the channel key names channel 7, while
    // a plain number for onProgress is rejected with an invalid-args message.
    const app::Dispatcher dispatcher(app::commands_from(drive::drive_file_commands(settings)), app);

    ASSERT_TRUE(dispatcher.dispatch(
        "open_drive_file",
        {{"fileId", "F1"}, {"userId", kAccount}, {"resourceKey", nullptr}, {"onProgress", {{"__quillbirdChannel", 7}}}},
        caller));

    const auto [resolved, value] = caller->wait();
    EXPECT_TRUE(resolved) << value.dump();
    EXPECT_EQ(
        value.dump(),
        app::Json({{"name", "Form.pdf"}, {"path", (downloads / "Form.pdf").string()}, {"source_label", "Google Drive"}})
            .dump());
    EXPECT_EQ(progress().front(), R"({"downloaded":0.0,"total":35.0})");

    const auto no_channel = std::make_shared<testing::PromisedResponder>();
    ASSERT_TRUE(dispatcher.dispatch(
        "open_drive_file", {{"fileId", "F1"}, {"userId", kAccount}, {"onProgress", 7}}, no_channel));
    EXPECT_EQ(no_channel->wait(),
              std::make_pair(false,
                             app::Json("invalid args `onProgress` for command `open_drive_file`: expected a channel")));

    std::vector<std::string> names;
    for (const auto& command : app::all_commands()) {
        names.push_back(command.name);
    }
    // Each Drive command must be registered exactly once among all commands.
    for (const auto* name : {"select_drive_pdf", "open_drive_file", "cancel_drive_open", "take_pending_drive_open"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
}

}  // namespace
}  // namespace quillbird::integrations::google
