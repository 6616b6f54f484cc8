// The error of every command and of every fallible operation on the way to a command's answer.
#pragma once

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillbird {

enum class ErrorKind
{
    Auth,
    Api,
    Payment,
    Io,
    State,
    Integration,
};

// The JSON name of a kind: "auth", "api", "payment", "io", "state", "integration".
std::string_view error_kind_name(ErrorKind kind);

using HttpStatus = std::uint16_t;

class AppError
{
public:
    // With a cause: the cause's display text becomes the diagnostic and one Error line
    // "{message} | source: {cause}" is logged to quillbird_desktop_lib::error.
    static AppError auth(std::string message, std::string_view cause);
    static AppError api(std::string message, std::string_view cause);
    static AppError payment(std::string message, std::string_view cause);
    static AppError io(std::string message, std::string_view cause);
    static AppError io(std::string message, const std::error_code& cause);
    static AppError integration(std::string message, std::string_view cause);

    // For a non-2xx answer: the diagnostic is "HTTP {status text}: {body}" ("HTTP {status text}" for an empty body),
    // the status is kept for retry decisions, and the Error line is logged as above.
    static AppError api_status(std::string message, HttpStatus status, std::string_view body);
    static AppError integration_status(std::string message, HttpStatus status, std::string_view body);

    // From a message alone: no diagnostic, no status, nothing logged.
    static AppError auth_message(std::string message);
    static AppError api_message(std::string message);
    static AppError io_message(std::string message);
    static AppError state_message(std::string message);
    static AppError integration_message(std::string message);

    ErrorKind kind() const { return kind_; }

    const std::string& message() const { return message_; }

    const std::optional<std::string>& diagnostic() const { return diagnostic_; }

    std::optional<HttpStatus> retryable_status() const { return retryable_status_; }

    // What the front end sees: {"kind": ..., "message": ...} and nothing else.
    nlohmann::ordered_json to_json() const;

    bool operator==(const AppError&) const = default;

private:
    AppError(ErrorKind kind,
             std::string message,
             std::optional<std::string> diagnostic,
             std::optional<HttpStatus> status);
    static AppError with_cause(ErrorKind kind,
                               std::string message,
                               std::string diagnostic,
                               std::optional<HttpStatus> status);

    ErrorKind kind_;
    std::string message_;
    std::optional<std::string> diagnostic_;
    std::optional<HttpStatus> retryable_status_;
};

template <typename T>
using Result = std::expected<T, AppError>;

inline std::unexpected<AppError> fail(AppError error)
{
    return std::unexpected<AppError>(std::move(error));
}

// The reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(HttpStatus status);

// "404 Not Found", "599 <unknown status code>".
std::string status_text(HttpStatus status);

// The integration error for a non-2xx answer of a named outside service ("Google Drive").
AppError service_status_error(HttpStatus status, std::string_view service_name);

}  // namespace quillbird

// The text form of an error in a log line is its message alone.
template <>
struct fmt::formatter<quillbird::AppError> : fmt::formatter<std::string_view>
{
    auto format(const quillbird::AppError& error, fmt::format_context& ctx) const
    {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
