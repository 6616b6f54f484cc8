/*
 * Writes the log lines of each exchange and the helpers that shape their text. shown_url cuts
 * queries from token-bearing URLs, format_duration prints elapsed time in one unit, and
 * escape_controls turns control bytes into visible escapes. RequestLog captures the method name,
 * shown URL and start time at construction, then measures each outcome line against that start on
 * the same Clock, which it holds by reference and so must outlive it.
 */
#include "api/request_logger.hpp"

#include "logging/log.hpp"

#include <boost/url/parse.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace quillbird::api {
namespace {

constexpr std::string_view kGoogleApiDomain = "googleapis.com";

std::string lowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool is_sensitive(std::string_view host, std::string_view path)
{
    return host.ends_with(kGoogleApiDomain) || path.find("/authorize") != std::string_view::npos
           || path.find("/token") != std::string_view::npos;
}

struct DurationUnit
{
    std::int64_t nanoseconds;
    std::string_view suffix;
};

constexpr std::array<DurationUnit, 4> kUnits{{
    {1'000'000'000, "s"},
    {1'000'000, "ms"},
    {1'000, "\u00b5s"},
    {1, "ns"},
}};

}  // namespace

std::string shown_url(std::string_view url)
{
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed) {
        // An unparsable URL is logged whole, query included, with only its control characters
        // escaped.
        return escape_controls(url);
    }
    const std::string host = lowercase(parsed->encoded_host());
    const std::string_view path = parsed->encoded_path();
    if (parsed->has_query() && is_sensitive(host, path)) {
        return fmt::format("{}://{}{}", parsed->scheme(), host, path.empty() ? "/" : path);
    }
    return std::string(url);
}

std::string format_duration(std::chrono::nanoseconds elapsed)
{
    // A negative duration counts as zero, which no unit matches, so it gives "0ns".
    const std::int64_t ns = std::max<std::int64_t>(elapsed.count(), 0);
    for (const auto& unit : kUnits) {
        // The largest unit not above the value is chosen before rounding: 999,600,000 ns picks ms,
        // and 999 rounded up prints "1000ms", not "1s".
        if (ns >= unit.nanoseconds) {
            const std::int64_t whole = ns / unit.nanoseconds;
            const std::int64_t rest = ns % unit.nanoseconds;
            const std::int64_t rounded = whole + (rest * 2 >= unit.nanoseconds ? 1 : 0);
            return fmt::format("{}{}", rounded, unit.suffix);
        }
    }
    return "0ns";
}

std::string escape_controls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL become lowercase hex, so a newline is "\x0a"; bytes from 0x80
        // up are kept.
        if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\x{:02x}", byte);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

RequestLog::RequestLog(const Clock& clock, Method method, std::string_view url)
    : clock_(clock)
    , method_(method_name(method))
    , shown_(shown_url(url))
    , start_(clock.now())
{
    logging::debug(kRequestLogTarget, "HTTP {} {}", method_, shown_);
}

void RequestLog::answered(HttpStatus status) const
{
    const auto elapsed = format_duration(clock_.now() - start_);
    // The 2xx test is the same as ResponseHead::is_success.
    if (status >= 200 && status <= 299) {
        logging::info(kRequestLogTarget, "HTTP {} {} -> {} ({})", method_, shown_, status_text(status), elapsed);
    } else {
        logging::warn(kRequestLogTarget, "HTTP {} {} -> {} ({})", method_, shown_, status_text(status), elapsed);
    }
}

void RequestLog::sent_again() const
{
    logging::warn(
        kRequestLogTarget, "HTTP {} {} sent again: the reused connection closed before an answer", method_, shown_);
}

void RequestLog::failed(std::string_view error_text) const
{
    logging::error(kRequestLogTarget,
                   "HTTP {} {} -> FAILED ({}): {}",
                   method_,
                   shown_,
                   format_duration(clock_.now() - start_),
                   escape_controls(error_text));
}

void RequestLog::stopped_by_receiver() const
{
    logging::info(kRequestLogTarget,
                  "HTTP {} {} -> canceled by its receiver ({})",
                  method_,
                  shown_,
                  format_duration(clock_.now() - start_));
}

}  // namespace quillbird::api
