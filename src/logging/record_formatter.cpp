/*
 * Builds each output's one-line records: a cached local time stamp, the level label, then the
 * target and the message with control bytes escaped. The stamp cache is per formatter, and clone
 * hands out a fresh formatter with an empty cache.
 */
#include "logging/record_formatter.hpp"

#include "logging/local_time.hpp"

#include <fmt/chrono.h>

#include <iterator>

namespace quillbird::logging {
namespace {

void append(std::string_view text, spdlog::memory_buf_t& dest)
{
    dest.append(text.data(), text.data() + text.size());
}

std::string_view short_escape(char c)
{
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return {};
    }
}

bool is_control(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x00 to 0x1f and DEL count as control; bytes 0x80 and above, such as UTF-8 sequences,
    // pass through unchanged.
    return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string_view level_label(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace:
        return "TRACE";
    case spdlog::level::debug:
        return "DEBUG";
    case spdlog::level::info:
        return "INFO";
    case spdlog::level::warn:
        return "WARN";
    default:
        // err, and critical, which the facade never writes: the format knows five levels.
        return "ERROR";
    }
}

void append_escaped(std::string_view text, spdlog::memory_buf_t& dest)
{
    for (const char c : text) {
        if (!is_control(c)) {
            dest.push_back(c);
        } else if (const auto escape = short_escape(c); !escape.empty()) {
            append(escape, dest);
        } else {
            // Any other control byte becomes a two-digit hex escape, so byte 0x1b is written as
            // "\x1b".
            fmt::format_to(std::back_inserter(dest), "\\x{:02x}", static_cast<unsigned char>(c));
        }
    }
}

void RecordFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    append_time_stamp(msg.time, dest);
    dest.push_back('[');
    append(level_label(msg.level), dest);
    append("][", dest);
    // The target is escaped like the message, since logger names are whatever strings callers pass
    // as targets.
    append_escaped(std::string_view(msg.logger_name.data(), msg.logger_name.size()), dest);
    append("] ", dest);
    append_escaped(std::string_view(msg.payload.data(), msg.payload.size()), dest);
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> RecordFormatter::clone() const
{
    return std::make_unique<RecordFormatter>();
}

void RecordFormatter::append_time_stamp(std::chrono::system_clock::time_point when, spdlog::memory_buf_t& dest)
{
    const auto second = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
    // The stamp is rebuilt only when the whole second changes, so records at 14:03:22.100 and
    // 14:03:22.900 share one stamp; the empty check covers the very first record.
    if (second != stamp_second_ || stamp_.empty()) {
        const std::tm local = local_time(when);
        stamp_ = fmt::format("[{:%Y-%m-%d}][{:%H:%M:%S}]", local, local);
        stamp_second_ = second;
    }
    append(stamp_, dest);
}

}  // namespace quillbird::logging
