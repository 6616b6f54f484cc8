/*
 * Pins down how AppError is built, logged and serialised. Each factory that takes a cause keeps
 * the user-facing message, stores the cause text as the diagnostic and writes one ERROR line of
 * the form "message | source: cause". The _message factories keep no diagnostic and log nothing.
 * The _status factories build the diagnostic from the HTTP status line plus the body and keep the
 * status as retryable. reason_phrase, status_text and service_status_error are checked against
 * fixed tables, and a fresh LogCapture per case collects exactly the lines that case writes.
 */
#include "error/app_error.hpp"

#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillbird {
namespace {

using testing::LogCapture;

// This prefix starts every captured error line: the level, then the log target in brackets, then
// one space before the text.
const std::string kErrorTarget = "[ERROR][quillbird_desktop_lib::error] ";

TEST(ErrorKindName, IsTheLowerCaseNameOfEachKind)
{
    const std::vector<std::pair<ErrorKind, std::string>> rows = {
        {ErrorKind::Auth, "auth"},
        {ErrorKind::Api, "api"},
        {ErrorKind::Payment, "payment"},
        {ErrorKind::Io, "io"},
        {ErrorKind::State, "state"},
        {ErrorKind::Integration, "integration"},
    };
    for (const auto& [kind, name] : rows) {
        EXPECT_EQ(error_kind_name(kind), name);
    }
}

// Pairs a with-cause factory with the kind it must produce; the message is taken by value and the
// cause as a string_view.
struct CauseRow
{
    std::string name;
    AppError (*build)(std::string, std::string_view);
    ErrorKind kind;
};

TEST(AppErrorWithCause, KeepsTheCauseAsDiagnosticAndLogsOneErrorLine)
{
    // The io entry needs a static_cast because AppError::io is overloaded, and another overload
    // takes a std::error_code (used further down). Without the cast, the bare name would not pick
    // one function pointer type.
    const std::vector<CauseRow> rows = {
        {"auth", &AppError::auth, ErrorKind::Auth},
        {"api", &AppError::api, ErrorKind::Api},
        {"payment", &AppError::payment, ErrorKind::Payment},
        {"io", static_cast<AppError (*)(std::string, std::string_view)>(&AppError::io), ErrorKind::Io},
        {"integration", &AppError::integration, ErrorKind::Integration},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The capture is rebuilt for each row, so each row's single log line is compared on its
        // own.
        LogCapture capture;
        const AppError error = row.build("Something went wrong. Please try again.", "connection refused");

        EXPECT_EQ(error.kind(), row.kind);
        EXPECT_EQ(error.message(), "Something went wrong. Please try again.");
        EXPECT_EQ(error.diagnostic(), std::optional<std::string>("connection refused"));
        // A plain-text cause keeps no status, so retryable_status stays empty.
        EXPECT_EQ(error.retryable_status(), std::nullopt);
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{kErrorTarget
                                           + "Something went wrong. Please try again. | source: connection refused"});
    }
}

TEST(AppErrorWithCause, AnEmptyCauseGivesAnEmptyPresentDiagnostic)
{
    LogCapture capture;
    // An empty cause still gives a present diagnostic, which differs from nullopt. The log line
    // then ends right after "source: ".
    const AppError error = AppError::api("Bad answer.", "");

    EXPECT_EQ(error.diagnostic(), std::optional<std::string>(""));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{kErrorTarget + "Bad answer. | source: "});
}

TEST(AppErrorWithCause, AnErrorCodeCauseIsItsSystemText)
{
    LogCapture capture;
    // The expectation reuses cause.message() rather than a literal, because the diagnostic is that
    // system text.
    const auto cause = std::make_error_code(std::errc::no_such_file_or_directory);
    const AppError error = AppError::io("Could not open the file.", cause);

    EXPECT_EQ(error.kind(), ErrorKind::Io);
    EXPECT_EQ(error.diagnostic(), cause.message());
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{kErrorTarget + "Could not open the file. | source: " + cause.message()});
}

TEST(AppErrorWithCause, ControlCharactersOfTheCauseStayOnOneLogLine)
{
    LogCapture capture;
    const AppError error = AppError::api("Bad answer.", "line one\nline two");

    EXPECT_EQ(error.diagnostic(), std::optional<std::string>("line one\nline two"));
    // In the log the newline is written as a backslash followed by n, which keeps the entry on one
    // line. The diagnostic itself keeps the raw newline.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{kErrorTarget + "Bad answer. | source: line one\\nline two"});
}

// Pairs a message-only factory with the exact JSON it must serialise to; payment has no row here.
struct MessageRow
{
    std::string name;
    AppError (*build)(std::string);
    std::string json;
};

TEST(AppErrorFromMessage, HasNoDiagnosticNoStatusAndLogsNothing)
{
    const std::vector<MessageRow> rows = {
        {"auth", &AppError::auth_message, R"({"kind":"auth","message":"Could not open the file."})"},
        {"api", &AppError::api_message, R"({"kind":"api","message":"Could not open the file."})"},
        {"io", &AppError::io_message, R"({"kind":"io","message":"Could not open the file."})"},
        {"state", &AppError::state_message, R"({"kind":"state","message":"Could not open the file."})"},
        {"integration",
         &AppError::integration_message,
         R"({"kind":"integration","message":"Could not open the file."})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        const AppError error = row.build("Could not open the file.");

        EXPECT_EQ(error.diagnostic(), std::nullopt);
        EXPECT_EQ(error.retryable_status(), std::nullopt);
        // The dump compares the whole serialised string, so key order matters: kind first, then
        // message.
        EXPECT_EQ(error.to_json().dump(), row.json);
        EXPECT_TRUE(capture.lines().empty());
    }
}

struct StatusRow
{
    std::string name;
    HttpStatus status;
    std::string body;
    std::string diagnostic;
};

TEST(AppErrorWithStatus, DiagnosticIsTheStatusLineAndTheStatusIsKept)
{
    // The rows trace the diagnostic format: "HTTP ", the code, a space and the reason phrase, then
    // ": " and the body only when the body is non-empty. For example, 429 with body quota gives
    // "HTTP 429 Too Many Requests: quota", while 404 with an empty body gets no colon. The body is
    // not trimmed, so its leading space and trailing newline survive.
    const std::vector<StatusRow> rows = {
        {"empty body", 404, "", "HTTP 404 Not Found"},
        {"body after a colon", 429, "quota", "HTTP 429 Too Many Requests: quota"},
        {"unknown code", 599, "", "HTTP 599 <unknown status code>"},
        {"body kept untrimmed", 500, " {\"error\": 1}\n", "HTTP 500 Internal Server Error:  {\"error\": 1}\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both status factories must agree on the diagnostic and the status; only their kind
        // differs, and that is checked after this inner loop.
        for (const auto build : {&AppError::api_status, &AppError::integration_status}) {
            LogCapture capture;
            const AppError error = build("The service failed.", row.status, row.body);

            EXPECT_EQ(error.diagnostic(), row.diagnostic);
            EXPECT_EQ(error.retryable_status(), row.status);
            // ASSERT here ends the whole test at the first row that logs other than one line.
            ASSERT_EQ(capture.lines().size(), 1u);
        }
        EXPECT_EQ(AppError::api_status("m", row.status, row.body).kind(), ErrorKind::Api);
        EXPECT_EQ(AppError::integration_status("m", row.status, row.body).kind(), ErrorKind::Integration);
    }
}

TEST(AppErrorWithStatus, LogLineCarriesTheStatusLine)
{
    LogCapture capture;
    // The returned error is discarded; only the logged line is checked.
    AppError::api_status("The service is busy.", 503, "");

    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{kErrorTarget + "The service is busy. | source: HTTP 503 Service Unavailable"});
}

TEST(AppErrorJson, HasExactlyKindThenMessageWhateverTheBackEndFieldsHold)
{
    // The capture is held but never inspected; this test looks only at the JSON.
    LogCapture quiet;
    const AppError error = AppError::api_status("No credits available.", 402, "secret body");

    // Neither the status nor the body reaches the JSON, only kind and message.
    EXPECT_EQ(error.to_json().dump(), R"({"kind":"api","message":"No credits available."})");
}

TEST(AppErrorText, IsTheMessageAlone)
{
    LogCapture quiet;
    const AppError error = AppError::integration_status("Google Drive is temporarily unavailable.", 503, "body");

    // Formatting an AppError with fmt yields the message alone, with no kind or diagnostic.
    EXPECT_EQ(fmt::format("failed: {}", error), "failed: Google Drive is temporarily unavailable.");
}

TEST(ReasonPhrase, KnowsExactlyTheSixtyTwoRegisteredCodes)
{
    std::set<HttpStatus> expected;
    const auto add_range = [&](HttpStatus first, HttpStatus last) {
        // Both ends are inclusive, so add_range(226, 226) adds exactly one code.
        for (auto code = first; code <= last; ++code) {
            expected.insert(code);
        }
    };
    // Range sizes sum to the count checked below: 4+9+1+6+2+19+6+4+9+2 = 62.
    add_range(100, 103);
    add_range(200, 208);
    add_range(226, 226);
    add_range(300, 305);
    add_range(307, 308);
    add_range(400, 418);
    add_range(421, 426);
    expected.insert({428, 429, 431, 451});
    add_range(500, 508);
    add_range(510, 511);

    std::set<HttpStatus> known;
    // Any code from 0 to 1000 whose phrase is not the unknown marker counts as known. A phrase
    // added outside the expected ranges therefore also fails the comparison.
    for (int code = 0; code <= 1000; ++code) {
        if (reason_phrase(static_cast<HttpStatus>(code)) != "<unknown status code>") {
            known.insert(static_cast<HttpStatus>(code));
        }
    }
    EXPECT_EQ(expected.size(), 62u);
    EXPECT_EQ(known, expected);
}

TEST(ReasonPhrase, UsesTheRegistryWordingsBeforeTheirRenaming)
{
    // These rows fix the exact wordings of the table, for example 203 without a hyphen, 413 as
    // "Payload Too Large" and 422 as "Unprocessable Entity".
    const std::vector<std::pair<HttpStatus, std::string>> rows = {
        {200, "OK"},
        {203, "Non Authoritative Information"},
        {207, "Multi-Status"},
        {226, "IM Used"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {404, "Not Found"},
        {408, "Request Timeout"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {416, "Range Not Satisfiable"},
        {418, "I'm a teapot"},
        {422, "Unprocessable Entity"},
        {425, "Too Early"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {503, "Service Unavailable"},
        {505, "HTTP Version Not Supported"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [status, phrase] : rows) {
        EXPECT_EQ(reason_phrase(status), phrase) << status;
    }
}

TEST(StatusText, IsTheCodeABlankAndThePhrase)
{
    // status_text is the code, one space, then reason_phrase; an unregistered code carries the
    // unknown marker.
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

struct ServiceRow
{
    std::string name;
    HttpStatus status;
    std::string message;
};

TEST(ServiceStatusError, ChoosesTheMessageByStatusAndNamesTheServiceInTheDiagnostic)
{
    // The message is chosen by status: 401 gives "expired", 403 gives a permission text without
    // the service name, 404 gives "no longer available", and 429 or 500 through 599 give
    // "temporarily unavailable". Everything else gets the generic text. The rows at 400, 402, 428,
    // 430 and 600 probe the edges of those bands.
    const std::vector<ServiceRow> rows = {
        {"expired access", 401, "Your Google Drive connection has expired. Please reconnect in Settings."},
        {"forbidden does not name the service", 403, "You don't have permission to access this resource."},
        {"gone", 404, "This resource is no longer available in Google Drive."},
        {"rate limited", 429, "Google Drive is temporarily unavailable. Please try again in a moment."},
        {"first server error", 500, "Google Drive is temporarily unavailable. Please try again in a moment."},
        {"last server error", 599, "Google Drive is temporarily unavailable. Please try again in a moment."},
        {"payment required", 402, "An unexpected error occurred with Google Drive. Please try again."},
        {"below 401", 400, "An unexpected error occurred with Google Drive. Please try again."},
        {"between 404 and 429", 428, "An unexpected error occurred with Google Drive. Please try again."},
        {"between 429 and 500", 430, "An unexpected error occurred with Google Drive. Please try again."},
        {"above 599", 600, "An unexpected error occurred with Google Drive. Please try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        const AppError error = service_status_error(row.status, "Google Drive");

        EXPECT_EQ(error.kind(), ErrorKind::Integration);
        EXPECT_EQ(error.message(), row.message);
        // The service name takes the place a response body would have: "HTTP " + status_text + ":
        // " + name.
        EXPECT_EQ(error.diagnostic(), "HTTP " + status_text(row.status) + ": Google Drive");
        EXPECT_EQ(error.retryable_status(), row.status);
        EXPECT_EQ(capture.lines().size(), 1u);
    }
}

TEST(ServiceStatusError, RevokedAccessIsRecognisableInTheDiagnostic)
{
    LogCapture quiet;
    const AppError error = service_status_error(401, "Google Drive");

    // A literal here, rather than status_text, pins the exact 401 wording together with the
    // service name.
    EXPECT_EQ(error.diagnostic(), std::optional<std::string>("HTTP 401 Unauthorized: Google Drive"));
}

}  // namespace
}  // namespace quillbird
