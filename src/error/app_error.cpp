/*
 * Builds the program's errors: each AppError carries a kind, a message for the user, and
 * optionally a diagnostic and an HTTP status. The factories that take a cause log the message with
 * that cause as they build the error and keep the cause as the diagnostic. The *_message factories
 * carry the message alone and log nothing. HTTP statuses become diagnostics through status_line
 * and status_text, which look the code up in a sorted phrase table, and to_json exposes only the
 * kind and the message.
 */
#include "error/app_error.hpp"

#include "logging/log.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quillbird {
namespace {

// One entry of the phrase table; kReasonPhrases must stay sorted by status because reason_phrase
// binary-searches it.
struct ReasonPhrase
{
    HttpStatus status;
    std::string_view phrase;
};

// The registry's phrases before RFC 9110, with four long-standing wordings (203, 413, 418, 422). Sorted by code.
constexpr std::array kReasonPhrases = {
    ReasonPhrase{100, "Continue"},
    ReasonPhrase{101, "Switching Protocols"},
    ReasonPhrase{102, "Processing"},
    ReasonPhrase{103, "Early Hints"},
    ReasonPhrase{200, "OK"},
    ReasonPhrase{201, "Created"},
    ReasonPhrase{202, "Accepted"},
    ReasonPhrase{203, "Non Authoritative Information"},
    ReasonPhrase{204, "No Content"},
    ReasonPhrase{205, "Reset Content"},
    ReasonPhrase{206, "Partial Content"},
    ReasonPhrase{207, "Multi-Status"},
    ReasonPhrase{208, "Already Reported"},
    ReasonPhrase{226, "IM Used"},
    ReasonPhrase{300, "Multiple Choices"},
    ReasonPhrase{301, "Moved Permanently"},
    ReasonPhrase{302, "Found"},
    ReasonPhrase{303, "See Other"},
    ReasonPhrase{304, "Not Modified"},
    ReasonPhrase{305, "Use Proxy"},
    ReasonPhrase{307, "Temporary Redirect"},
    ReasonPhrase{308, "Permanent Redirect"},
    ReasonPhrase{400, "Bad Request"},
    ReasonPhrase{401, "Unauthorized"},
    ReasonPhrase{402, "Payment Required"},
    ReasonPhrase{403, "Forbidden"},
    ReasonPhrase{404, "Not Found"},
    ReasonPhrase{405, "Method Not Allowed"},
    ReasonPhrase{406, "Not Acceptable"},
    ReasonPhrase{407, "Proxy Authentication Required"},
    ReasonPhrase{408, "Request Timeout"},
    ReasonPhrase{409, "Conflict"},
    ReasonPhrase{410, "Gone"},
    ReasonPhrase{411, "Length Required"},
    ReasonPhrase{412, "Precondition Failed"},
    ReasonPhrase{413, "Payload Too Large"},
    ReasonPhrase{414, "URI Too Long"},
    ReasonPhrase{415, "Unsupported Media Type"},
    ReasonPhrase{416, "Range Not Satisfiable"},
    ReasonPhrase{417, "Expectation Failed"},
    ReasonPhrase{418, "I'm a teapot"},
    ReasonPhrase{421, "Misdirected Request"},
    ReasonPhrase{422, "Unprocessable Entity"},
    ReasonPhrase{423, "Locked"},
    ReasonPhrase{424, "Failed Dependency"},
    ReasonPhrase{425, "Too Early"},
    ReasonPhrase{426, "Upgrade Required"},
    ReasonPhrase{428, "Precondition Required"},
    ReasonPhrase{429, "Too Many Requests"},
    ReasonPhrase{431, "Request Header Fields Too Large"},
    ReasonPhrase{451, "Unavailable For Legal Reasons"},
    ReasonPhrase{500, "Internal Server Error"},
    ReasonPhrase{501, "Not Implemented"},
    ReasonPhrase{502, "Bad Gateway"},
    ReasonPhrase{503, "Service Unavailable"},
    ReasonPhrase{504, "Gateway Timeout"},
    ReasonPhrase{505, "HTTP Version Not Supported"},
    ReasonPhrase{506, "Variant Also Negotiates"},
    ReasonPhrase{507, "Insufficient Storage"},
    ReasonPhrase{508, "Loop Detected"},
    ReasonPhrase{510, "Not Extended"},
    ReasonPhrase{511, "Network Authentication Required"},
};

// For 404 with body "gone" this yields "HTTP 404 Not Found: gone", and with an empty body just
// "HTTP 404 Not Found".
std::string status_line(HttpStatus status, std::string_view body)
{
    if (body.empty()) {
        return fmt::format("HTTP {}", status_text(status));
    }
    return fmt::format("HTTP {}: {}", status_text(status), body);
}

// Too Many Requests and every 5xx count as passing failures. 599 is included, 600 is not, and
// other 4xx are not.
bool is_transient(HttpStatus status)
{
    return status == 429 || (status >= 500 && status <= 599);
}

// Checks 401, 403 and 404 first, then 429 and 5xx, and any other status gets the generic text.
// Only the 403 text leaves out the service name.
std::string service_status_message(HttpStatus status, std::string_view service_name)
{
    if (status == 401) {
        return fmt::format("Your {} connection has expired. Please reconnect in Settings.", service_name);
    }
    if (status == 403) {
        return "You don't have permission to access this resource.";
    }
    if (status == 404) {
        return fmt::format("This resource is no longer available in {}.", service_name);
    }
    if (is_transient(status)) {
        return fmt::format("{} is temporarily unavailable. Please try again in a moment.", service_name);
    }
    return fmt::format("An unexpected error occurred with {}. Please try again.", service_name);
}

}  // namespace

std::string_view error_kind_name(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Auth:
        return "auth";
    case ErrorKind::Api:
        return "api";
    case ErrorKind::Payment:
        return "payment";
    case ErrorKind::Io:
        return "io";
    case ErrorKind::State:
        return "state";
    case ErrorKind::Integration:
        return "integration";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer, and it
    // reports as "state".
    return "state";
}

// Only the *_status factories pass a status here; every other factory passes none.
AppError::AppError(ErrorKind kind,
                   std::string message,
                   std::optional<std::string> diagnostic,
                   std::optional<HttpStatus> status)
    : kind_(kind)
    , message_(std::move(message))
    , diagnostic_(std::move(diagnostic))
    , retryable_status_(status)
{}

// The error is logged where it is built, so every failed attempt of a retried request leaves its own line.
AppError AppError::with_cause(ErrorKind kind,
                              std::string message,
                              std::string diagnostic,
                              std::optional<HttpStatus> status)
{
    // The enabled check skips formatting when error logging is off. The line joins message and
    // diagnostic with " | source: ".
    if (logging::enabled(logging::target::kError, logging::Level::err)) {
        logging::error(logging::target::kError, "{} | source: {}", message, diagnostic);
    }
    return AppError(kind, std::move(message), std::move(diagnostic), status);
}

// Each cause-taking factory copies the cause into an owned string, which becomes both the
// diagnostic and the logged source.
AppError AppError::auth(std::string message, std::string_view cause)
{
    return with_cause(ErrorKind::Auth, std::move(message), std::string(cause), std::nullopt);
}

AppError AppError::api(std::string message, std::string_view cause)
{
    return with_cause(ErrorKind::Api, std::move(message), std::string(cause), std::nullopt);
}

AppError AppError::payment(std::string message, std::string_view cause)
{
    return with_cause(ErrorKind::Payment, std::move(message), std::string(cause), std::nullopt);
}

AppError AppError::io(std::string message, std::string_view cause)
{
    return with_cause(ErrorKind::Io, std::move(message), std::string(cause), std::nullopt);
}

// The error_code is turned into its message text, and that text becomes the diagnostic.
AppError AppError::io(std::string message, const std::error_code& cause)
{
    return with_cause(ErrorKind::Io, std::move(message), cause.message(), std::nullopt);
}

AppError AppError::integration(std::string message, std::string_view cause)
{
    return with_cause(ErrorKind::Integration, std::move(message), std::string(cause), std::nullopt);
}

// Unlike the plain factories, this one keeps the status alongside the status-line diagnostic.
AppError AppError::api_status(std::string message, HttpStatus status, std::string_view body)
{
    return with_cause(ErrorKind::Api, std::move(message), status_line(status, body), status);
}

AppError AppError::integration_status(std::string message, HttpStatus status, std::string_view body)
{
    return with_cause(ErrorKind::Integration, std::move(message), status_line(status, body), status);
}

// The *_message factories build directly and skip with_cause, so nothing is logged and the
// diagnostic stays empty.
AppError AppError::auth_message(std::string message)
{
    return AppError(ErrorKind::Auth, std::move(message), std::nullopt, std::nullopt);
}

AppError AppError::api_message(std::string message)
{
    return AppError(ErrorKind::Api, std::move(message), std::nullopt, std::nullopt);
}

AppError AppError::io_message(std::string message)
{
    return AppError(ErrorKind::Io, std::move(message), std::nullopt, std::nullopt);
}

AppError AppError::state_message(std::string message)
{
    return AppError(ErrorKind::State, std::move(message), std::nullopt, std::nullopt);
}

AppError AppError::integration_message(std::string message)
{
    return AppError(ErrorKind::Integration, std::move(message), std::nullopt, std::nullopt);
}

// Only kind and message are serialized, in that order because the json is ordered. The diagnostic
// and status are not included.
nlohmann::ordered_json AppError::to_json() const
{
    nlohmann::ordered_json json;
    json["kind"] = error_kind_name(kind_);
    json["message"] = message_;
    return json;
}

std::string_view reason_phrase(HttpStatus status)
{
    // Binary search on the status field. For 418 it lands on the teapot entry, while for 419 it
    // lands on 421's entry, which then fails the equality check.
    const auto found = std::ranges::lower_bound(kReasonPhrases, status, {}, &ReasonPhrase::status);
    // Codes past the last entry, such as 599, and codes between entries get the placeholder text.
    if (found == kReasonPhrases.end() || found->status != status) {
        return "<unknown status code>";
    }
    return found->phrase;
}

std::string status_text(HttpStatus status)
{
    // Code and phrase joined by one space, e.g. "503 Service Unavailable" or "499 <unknown status
    // code>".
    return fmt::format("{} {}", status, reason_phrase(status));
}

AppError service_status_error(HttpStatus status, std::string_view service_name)
{
    // The service name, not a response body, goes into the diagnostic: a 404 for "Drive" logs
    // "HTTP 404 Not Found: Drive" beside the user text naming Drive.
    return AppError::integration_status(service_status_message(status, service_name), status, service_name);
}

}  // namespace quillbird
