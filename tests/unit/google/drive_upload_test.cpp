/*
 * Tests the upload_to_drive command. It covers command registration, the built request, the
 * multipart body that reaches a fake upload endpoint, which parent folder is chosen, how the
 * upload is named, retries, broken connections, read failures and how failures map to errors.
 * UploadFixture points the upload endpoint at the fixture server and answers 200 by default. Tests
 * run the command either as the dispatcher would (call) or through upload_to_drive directly. They
 * then inspect the POSTs captured on the upload path, the sleeper, the token store and the lines
 * logged under the commands target.
 */
#include "app/app_state.hpp"
#include "app/commands.hpp"
#include "google_fixture.hpp"
#include "integrations/google/drive/upload.hpp"
#include "support/raw_server.hpp"
#include "support/run_to_end.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <variant>

namespace quillbird::integrations::google::drive {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::CapturedPart;
using testing::CapturedRequest;
using ::testing::StartsWith;

// Only requests to this path count as uploads; token refreshes and other exchanges go elsewhere.
constexpr std::string_view kUploadPath = "/upload/drive/v3/files";
constexpr std::string_view kCommandsTarget = "quillbird_desktop_lib::integrations::google::drive::commands";
constexpr std::string_view kReadFailure = "Could not read the file to upload.";

// The multipart/form-data body of RFC 7578 as it must go on the wire: metadata, then the file.
std::string expected_body(std::string_view boundary, std::string_view metadata, const CapturedPart& file)
{
    return fmt::format("--{0}\r\nContent-Disposition: form-data; name=\"metadata\"\r\nContent-Type: application/json"
                       "\r\n\r\n{1}\r\n--{0}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{2}\"\r\n"
                       "Content-Type: application/pdf\r\n\r\n{3}\r\n--{0}--\r\n",
                       boundary,
                       metadata,
                       file.file_name,
                       file.content);
}

class UploadFixture : public GoogleFixture
{
protected:
    // The default 200 answer lets tests that script nothing still succeed; script_upload replaces
    // it.
    UploadFixture()
    {
        fake.endpoints.google_drive_upload = server.url("/upload/drive/v3");
        server.on("POST", std::string(kUploadPath), {Answer::with_status(200, R"({"kind":"drive#file","id":"n1"})")});
    }

    void script_upload(std::vector<Answer> answers) { server.on("POST", std::string(kUploadPath), std::move(answers)); }

    // The command as the dispatcher runs it.
    app::Outcome call(const nlohmann::json& args)
    {
        // Runs the first command's WaitingBody with the arguments named as the dispatcher would;
        // std::get throws if that body holds another alternative.
        const auto commands = upload_commands();
        const app::Args extracted("upload_to_drive", args);
        return testing::run_to_end(std::get<app::WaitingBody>(commands.at(0).body)(app, extracted));
    }

    std::vector<CapturedRequest> uploads() const
    {
        auto requests = server.requests();
        // Keeps only requests to the upload path, dropping any token or metadata exchanges the
        // fixture server also saw.
        std::erase_if(requests, [](const CapturedRequest& request) { return request.path != kUploadPath; });
        return requests;
    }

    std::vector<std::string> command_lines() const { return log.lines_of(kCommandsTarget); }

    std::filesystem::path form_pdf(std::string_view content = "%PDF-1.7 filled")
    {
        // The default content is a non-empty PDF header, so tests that do not care about bytes
        // still send a file.
        return fake.temp.write("out/Form_filled.pdf", content);
    }
};

TEST_F(UploadFixture, IsRegisteredOnceAsAnAsyncCommand)
{
    // Exactly one command may carry this name with Async mode; a duplicate or a sync registration
    // fails.
    const auto commands = app::all_commands();
    const auto named = std::count_if(commands.begin(), commands.end(), [](const app::Command& command) {
        return command.name == "upload_to_drive" && command.mode == app::Mode::Async;
    });
    EXPECT_EQ(named, 1);
}

TEST_F(UploadFixture, BuildsAPostBoundedByHeadersAndStallNotByADeadline)
{
    const auto path = form_pdf();

    // The built request holds only the Authorization header, so the multipart Content-Type seen on
    // the wire is not part of this list. It has no total deadline, only 120s limits on waiting for
    // headers and on a stall, so a long upload is not cut off while bytes keep flowing.
    const auto request = build_drive_upload_request(path.string(), R"({"name":"a"})", "a", "https://g/up", "tok");

    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->method, api::Method::Post);
    EXPECT_EQ(request->url, "https://g/up");
    ASSERT_EQ(request->headers.size(), 1U);
    EXPECT_EQ(request->headers[0].name, "Authorization");
    EXPECT_EQ(request->headers[0].value, "Bearer tok");
    EXPECT_FALSE(request->timeouts.total.has_value());
    EXPECT_EQ(request->timeouts.headers, std::chrono::milliseconds(120s));
    EXPECT_EQ(request->timeouts.stall, std::chrono::milliseconds(120s));
}

TEST_F(UploadFixture, SendsTheMetadataThenTheFileUnderAnExactContentLength)
{
    connect();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"bytes that look like multipart framing", std::string("%PDF-1.7\r\n--x--\r\n\0\xff end", 23)},
        {"an empty file", ""},
    };
    for (const auto& [name, content] : rows) {
        SCOPED_TRACE(name);
        const auto path = form_pdf(content);

        const auto outcome = call({{"localPath", path.string()}, {"folderId", "folder-9"}});

        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, nullptr);
        const CapturedRequest sent = uploads().back();
        EXPECT_EQ(sent.query, "uploadType=multipart");
        EXPECT_EQ(sent.header("Authorization"), "Bearer old-access");
        // No chunked encoding, because the body length is known before sending.
        EXPECT_EQ(sent.header("Transfer-Encoding"), std::nullopt);
        EXPECT_EQ(sent.header("X-Goog-Drive-Resource-Keys"), std::nullopt);
        const std::string content_type = sent.header("Content-Type").value_or("");
        ASSERT_THAT(content_type, StartsWith("multipart/form-data; boundary="));
        ASSERT_EQ(sent.parts.size(), 2U);
        const std::string metadata = R"({"name":"Form_filled.pdf","parents":["folder-9"]})";
        EXPECT_EQ(sent.parts[0].name, "metadata");
        EXPECT_EQ(sent.parts[0].file_name, "");
        EXPECT_EQ(sent.parts[0].content_type, "application/json");
        EXPECT_EQ(sent.parts[0].content, metadata);
        EXPECT_EQ(sent.parts[1].name, "file");
        EXPECT_EQ(sent.parts[1].file_name, "Form_filled.pdf");
        EXPECT_EQ(sent.parts[1].content_type, "application/pdf");
        EXPECT_TRUE(sent.parts[1].content == content);
        // The boundary is the text after '=': "multipart/form-data; boundary=abc" gives "abc".
        // That boundary is used to rebuild the body whose size Content-Length must equal.
        const std::string boundary = content_type.substr(content_type.find('=') + 1);
        EXPECT_EQ(sent.header("Content-Length"),
                  std::to_string(expected_body(boundary, metadata, sent.parts[1]).size()));
    }
    // Two rows give two pairs of start and completed lines, in order.
    EXPECT_EQ(command_lines(),
              (std::vector<std::string>{
                  "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] uploading to google drive",
                  "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] upload to google drive "
                  "completed",
                  "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] uploading to google drive",
                  "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] upload to google drive "
                  "completed"}));
}

TEST_F(UploadFixture, ChoosesTheFolderFromTheCallThenTheCurrentPdfsDriveOrigin)
{
    struct Row
    {
        std::string name;
        std::function<void(app::AppState&)> current_pdf;
        nlohmann::json folder_id;  // null: the key is left out
        // True sends an explicit JSON null for folderId; false leaves the key out when folder_id
        // is null.
        bool send_null = false;
        std::string metadata;
    };

    const auto from_drive = [](std::optional<std::string> folder) {
        return [folder](app::AppState& state) {
            state.set_drive_origin(folder);
        };
    };
    const auto not_from_drive = [](app::AppState& state) {
        state.clear_drive_origin();
    };
    // Precedence: a folderId in the call wins, then the current PDF's Drive folder, then no
    // parents field at all. An explicit null counts the same as a missing key, and an empty string
    // is sent unchanged as [""].
    const std::vector<Row> rows = {
        {"no folder, a Drive PDF with its folder",
         from_drive("parent-1"),
         nullptr,
         true,
         R"({"name":"Form_filled.pdf","parents":["parent-1"]})"},
        {"no key, a Drive PDF with its folder",
         from_drive("parent-1"),
         nullptr,
         false,
         R"({"name":"Form_filled.pdf","parents":["parent-1"]})"},
        {"no folder, a Drive PDF whose folder is unknown",
         from_drive(std::nullopt),
         nullptr,
         true,
         R"({"name":"Form_filled.pdf"})"},
        {"no folder, a PDF from the desktop", not_from_drive, nullptr, true, R"({"name":"Form_filled.pdf"})"},
        {"a folder wins over the Drive origin",
         from_drive("parent-1"),
         "chosen",
         false,
         R"({"name":"Form_filled.pdf","parents":["chosen"]})"},
        {"an empty folder is sent as it is", not_from_drive, "", false, R"({"name":"Form_filled.pdf","parents":[""]})"},
    };
    connect();
    const auto path = form_pdf();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one app and one file, so each row sets or clears the Drive origin itself.
        row.current_pdf(fake.state);
        nlohmann::json args = {{"localPath", path.string()}};
        if (!row.folder_id.is_null() || row.send_null) {
            args["folderId"] = row.folder_id;
        }

        ASSERT_TRUE(call(args).has_value());

        EXPECT_EQ(uploads().back().parts.at(0).content, row.metadata);
    }
}

TEST(UploadName, IsTheLastComponentWhenItIsUtf8)
{
    // The name is the last path component, skipping a trailing slash or ".". Bytes that are not
    // UTF-8 in a parent directory do not matter. A last component that is not UTF-8, "..", the
    // root, or an empty path falls back to "filled.pdf".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/home/ada/Form_filled.pdf", "Form_filled.pdf"},
        {"Form (1).pdf", "Form (1).pdf"},
        {"/home/ada/Antrag für Jürgen.pdf", "Antrag für Jürgen.pdf"},
        {"/home/ada/out/", "out"},
        {"/home/ada/out/.", "out"},
        {"/home/\xff/Form.pdf", "Form.pdf"},
        {"/home/ada/Form\xff\xfe.pdf", "filled.pdf"},
        {"/home/ada/..", "filled.pdf"},
        {"/", "filled.pdf"},
        {"", "filled.pdf"},
    };
    for (const auto& [path, name] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(upload_name(path), name);
    }
}

TEST_F(UploadFixture, AFileNameThatIsNotUtf8GoesUpAsFilledPdf)
{
    connect();
    // The 0xff byte makes the file name invalid UTF-8, so both the metadata name and the part's
    // filename fall back.
    const auto path = fake.temp.write("Form\xff.pdf", "%PDF-1.7");

    ASSERT_TRUE(testing::run_to_end(upload_to_drive(app, path.string(), std::nullopt)).has_value());

    const auto parts = uploads().at(0).parts;
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_EQ(parts[0].content, R"({"name":"filled.pdf"})");
    EXPECT_EQ(parts[1].file_name, "filled.pdf");
    EXPECT_EQ(parts[1].content, "%PDF-1.7");
}

TEST_F(UploadFixture, ABusyDriveGetsTheFileAgainAndTheUploadCompletesOnce)
{
    connect();
    // A 503 then a 200: the second attempt must send the whole file again, after one pause, and
    // log "completed" only once.
    script_upload({Answer::with_status(503), Answer::with_status(200, R"({"id":"n1"})")});
    const auto path = form_pdf("%PDF-1.7 twice");

    const auto outcome = call({{"localPath", path.string()}, {"folderId", nullptr}});

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, nullptr);

    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 2U);
    for (const auto& request : sent) {
        ASSERT_EQ(request.parts.size(), 2U);
        EXPECT_EQ(request.parts[1].content, "%PDF-1.7 twice");
    }
    EXPECT_EQ(fake.sleeper.pauses().size(), 1U);
    const auto lines = command_lines();
    EXPECT_EQ(std::count(lines.begin(),
                         lines.end(),
                         "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] upload to google drive "
                         "completed"),
              1);
}

TEST_F(UploadFixture, AnUploadWhoseConnectionBreaksBeforeTheAnswerIsStoredOnce)
{
    connect();
    // This server answers the first request on a connection and then breaks it, so a request sent
    // on that reused connection gets no answer.
    testing::BreaksAfterFirstAnswer drive("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n"
                                          R"({"id":"n2"})");
    fake.endpoints.google_drive_upload = drive.url("/upload/drive/v3");
    // An earlier Drive exchange leaves a kept-alive connection for the upload to find.
    api::HttpRequest earlier;
    earlier.url = drive.url("/drive/v3/about");
    // This GET succeeds and leaves the connection kept alive, so the upload that follows goes over
    // the broken connection.
    ASSERT_TRUE(app::clone_api_client(app)->send(std::move(earlier)).has_value());
    const auto path = form_pdf("%PDF-1.7 once");

    const auto outcome = testing::run_to_end(upload_to_drive(app, path.string(), std::nullopt));

    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message(), "Could not connect to Google Drive. Please check your internet connection.");
    // One POST only: an upload that got no answer is not sent again, so the file cannot be stored
    // twice.
    EXPECT_EQ(drive.count("POST"), 1U);
}

TEST_F(UploadFixture, AMissingFileFailsAtOnceAfterTheTokenWasFetched)
{
    connect();
    // An expired access token forces a refresh first. The new token being stored shows the refresh
    // happened before the missing file was found.
    let_access_token_expire();
    script_token_endpoint({Answer::with_status(200, google_token_reply("new-access"))});

    const auto result = testing::run_to_end(
        upload_to_drive(app, (fake.temp.path() / "gone.pdf").string(), std::optional<std::string>("f")));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    EXPECT_EQ(result.error().message(), kReadFailure);
    EXPECT_EQ(stored("access_token"), "new-access");
    EXPECT_TRUE(uploads().empty());
    // A read failure is an Io error, with no upload sent and no retry pause.
    EXPECT_TRUE(fake.sleeper.pauses().empty());
    EXPECT_EQ(command_lines(),
              (std::vector<std::string>{
                  "[INFO][quillbird_desktop_lib::integrations::google::drive::commands] uploading to google drive"}));
}

TEST_F(UploadFixture, AFileThatFailsWhileItIsSentIsAReadErrorNotALostConnection)
{
    connect();
    // Far more than an unread connection holds, so most of it is still on disk when it shrinks.
    const auto big = fake.temp.write("big.pdf", "");
    // 256 << 20 is 268435456 bytes, far more than the connection buffers before the server reads,
    // so most of the file is still unread when before_body shrinks it to zero.
    std::filesystem::resize_file(big, std::uintmax_t{256} << 20);
    server.before_body([big] { std::filesystem::resize_file(big, 0); });

    const auto result = testing::run_to_end(upload_to_drive(app, big.string(), std::nullopt));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    EXPECT_EQ(result.error().message(), kReadFailure);
    EXPECT_TRUE(fake.sleeper.pauses().empty());
    // The read failure is not taken for a lost connection: no retry, and the stored refresh token
    // stays.
    EXPECT_EQ(stored("refresh_token"), "old-refresh");
}

// Defaults describe one Integration failure on one attempt with no disconnect; each row overrides
// only what differs.
struct FailureRow
{
    std::string name;
    bool connected = true;
    std::vector<Answer> answers;
    ErrorKind kind = ErrorKind::Integration;
    std::string message;
    std::size_t attempts = 1;
    bool disconnects = false;
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

Answer dropped()
{
    Answer answer;
    answer.drop = true;
    return answer;
}

class UploadFailureTest
    : public UploadFixture
    , public ::testing::WithParamInterface<FailureRow>
{};

TEST_P(UploadFailureTest, EndsInTheDriveErrorAndClearsTheConnectionOnlyOn401)
{
    const FailureRow& row = GetParam();
    // The "not connected" row skips connect(), so no token exists and no upload is attempted.
    if (row.connected) {
        connect();
    }
    script_upload(row.answers);
    const auto path = form_pdf();

    const auto result = testing::run_to_end(upload_to_drive(app, path.string(), std::nullopt));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), row.kind);
    EXPECT_EQ(result.error().message(), row.message);
    EXPECT_EQ(uploads().size(), row.attempts);
    EXPECT_EQ(disconnect_events().size(), row.disconnects ? 1U : 0U);
    if (row.connected) {
        // Without connect() the store starts empty, so this check only means something for
        // connected rows.
        EXPECT_EQ(store_is_empty(), row.disconnects);
    }
    // Only the start line is logged, never "completed", because every row fails.
    EXPECT_EQ(command_lines().size(), 1U);  // the start, never "completed"
}

INSTANTIATE_TEST_SUITE_P(
    Drive,
    UploadFailureTest,
    ::testing::Values(FailureRow{.name = "not connected",
                                 .connected = false,
                                 .answers = {},
                                 .message = std::string(kExpired),
                                 .attempts = 0},
                      FailureRow{.name = "401",
                                 .answers = {Answer::with_status(401)},
                                 .message = std::string(kExpired),
                                 .disconnects = true},
                      FailureRow{.name = "403",
                                 .answers = {Answer::with_status(403)},
                                 .message = "You don't have permission to access this resource."},
                      FailureRow{.name = "500 three times",
                                 .answers = {Answer::with_status(500)},
                                 .message = std::string(kUnavailable),
                                 .attempts = 3},
                      FailureRow{
                          .name = "no answer",
                          .answers = {dropped()},
                          .message = "Could not connect to Google Drive. Please check your internet connection."}),
    [](const ::testing::TestParamInfo<FailureRow>& info) {
        // gtest test names may hold only letters, digits and underscores, so every other character
        // becomes '_': "500 three times" becomes "500_three_times".
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
        return name;
    });

}  // namespace
}  // namespace quillbird::integrations::google::drive
