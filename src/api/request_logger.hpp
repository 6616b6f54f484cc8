// The request logger: one Debug line before each exchange and one outcome line after the answer's headers
// (Info for 2xx, Warn otherwise) or after a failure (Error); a receiver's stop before the answer is Info.
#pragma once

#include "api/clock.hpp"
#include "api/http_client.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace quillbird::api {

inline constexpr std::string_view kRequestLogTarget = "quillbird_desktop_lib::api::logging_middleware";

// The URL as logged: a URL with a query whose host ends with "googleapis.com" or whose path contains
// "/authorize" or "/token" is cut to scheme, host and path, so codes and tokens stay out of the log.
std::string shown_url(std::string_view url);

// One whole number, rounded half up, with "s", "ms", "µs" or "ns"; the unit is picked before rounding.
std::string format_duration(std::chrono::nanoseconds elapsed);

// Control characters as "\xNN", so outside text cannot forge or break a log line.
std::string escape_controls(std::string_view text);

// The log lines of one exchange.
class RequestLog
{
public:
    // Writes the Debug line and starts the clock.
    RequestLog(const Clock& clock, Method method, std::string_view url);

    void answered(HttpStatus status) const;
    // The request went out once more on a new connection: the reused one closed before any answer.
    void sent_again() const;
    void failed(std::string_view error_text) const;
    // The receiver ended the exchange before its answer, as a cancel does: not a failure.
    void stopped_by_receiver() const;

private:
    const Clock& clock_;
    std::string_view method_;
    std::string shown_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace quillbird::api
