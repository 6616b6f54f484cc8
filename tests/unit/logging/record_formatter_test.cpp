/*
 * Checks that RecordFormatter turns an spdlog record into one line. The line holds the local date,
 * local time, capitalised level and target, each in brackets, then the message and a newline. The
 * format helper builds a log_msg from a chosen time, level, target and message, runs the formatter
 * into a memory buffer and returns the text, so each test compares whole output lines. Separate
 * tests cover zero-padding, a stamp that changes between records on one formatter, the level_label
 * table, escaping of control bytes, and a clone that formats like its original.
 */
#include "logging/record_formatter.hpp"

#include "local_moment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbird::logging {
namespace {

using test::local_moment;

// Target and message are passed as spdlog string views built from data and size, so a message with
// an embedded NUL byte reaches the formatter whole rather than cut at the first zero.
std::string format(RecordFormatter& formatter,
                   std::chrono::system_clock::time_point when,
                   spdlog::level::level_enum level,
                   std::string_view target,
                   std::string_view message)
{
    // The source_loc is left empty, so no file or line is attached, and the expected lines carry
    // no location field.
    const spdlog::details::log_msg msg(when,
                                       spdlog::source_loc{},
                                       spdlog::string_view_t(target.data(), target.size()),
                                       level,
                                       spdlog::string_view_t(message.data(), message.size()));
    spdlog::memory_buf_t out;
    formatter.format(msg, out);
    return fmt::to_string(out);
}

TEST(RecordFormatter, WritesLocalDateTimeLevelTargetAndMessageOnOneLine)
{
    RecordFormatter formatter;
    EXPECT_EQ(format(formatter,
                     local_moment(2025, 1, 31, 14, 3, 22),
                     spdlog::level::info,
                     "quillbird_desktop_lib",
                     "app started"),
              "[2025-01-31][14:03:22][INFO][quillbird_desktop_lib] app started\n");
}

TEST(RecordFormatter, PadsEveryFieldOfTheStamp)
{
    RecordFormatter formatter;
    EXPECT_EQ(format(formatter, local_moment(2026, 3, 4, 5, 6, 7), spdlog::level::info, "t", "m"),
              "[2026-03-04][05:06:07][INFO][t] m\n");
}

TEST(RecordFormatter, StampFollowsTheRecordTimeFromOneRecordToTheNext)
{
    RecordFormatter formatter;
    // This output is discarded; the call only primes the formatter, so the next call shows whether
    // a stamp from an earlier record could carry into a later one that differs by one second.
    format(formatter, local_moment(2025, 1, 31, 14, 3, 22), spdlog::level::info, "t", "first");
    EXPECT_EQ(format(formatter, local_moment(2025, 1, 31, 14, 3, 23), spdlog::level::info, "t", "second"),
              "[2025-01-31][14:03:23][INFO][t] second\n");
}

TEST(RecordFormatter, WritesTheLevelInCapitals)
{
    const std::vector<std::pair<spdlog::level::level_enum, std::string>> rows = {
        {spdlog::level::err, "ERROR"},
        {spdlog::level::warn, "WARN"},
        {spdlog::level::info, "INFO"},
        {spdlog::level::debug, "DEBUG"},
        {spdlog::level::trace, "TRACE"},
    };
    for (const auto& [level, label] : rows) {
        // level_label is checked directly rather than through format, covering each level the
        // formatter is expected to label.
        EXPECT_EQ(level_label(level), label);
    }
}

struct EscapeRow
{
    std::string name;
    std::string message;
    std::string written;
};

TEST(RecordFormatter, EscapesControlCharactersSoARecordStaysOneLine)
{
    using namespace std::string_literals;
    // Each row gives the raw message and the text expected after the header. Line feed, carriage
    // return and tab become a backslash and a letter, and the other control bytes shown become a
    // backslash, x and two hex digits. Printable ASCII (backslashes and braces included) and
    // multibyte UTF-8 pass through, so "a\tb" is written as a, backslash, t, b.
    const std::vector<EscapeRow> rows = {
        {"line feed", "a\nb", "a\\nb"},
        {"carriage return", "a\r\nb", "a\\r\\nb"},
        {"tab", "a\tb", "a\\tb"},
        {"escape sequence", "\x1b[31mred", "\\x1b[31mred"},
        {"nul", "a\0b"s, "a\\x00b"},
        {"unit separator", "\x1f", "\\x1f"},
        {"delete", "\x7f", "\\x7f"},
        {"printable ascii unchanged", "C:\\path {x} ~!", "C:\\path {x} ~!"},
        {"utf-8 unchanged", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh formatter per row keeps one row's state from affecting the next.
        RecordFormatter formatter;
        EXPECT_EQ(format(formatter, local_moment(2025, 1, 31, 14, 3, 22), spdlog::level::warn, "t", row.message),
                  "[2025-01-31][14:03:22][WARN][t] " + row.written + "\n");
    }
}

TEST(RecordFormatter, CloneWritesTheSameFormat)
{
    RecordFormatter original;
    const auto clone = original.clone();
    // An err record with an embedded line feed checks that the clone keeps both the ERROR label
    // and the escaping, not just the layout.
    const spdlog::details::log_msg msg(local_moment(2025, 1, 31, 14, 3, 22), {}, "t", spdlog::level::err, "x\ny");
    spdlog::memory_buf_t out;
    clone->format(msg, out);
    EXPECT_EQ(fmt::to_string(out), "[2025-01-31][14:03:22][ERROR][t] x\\ny\n");
}

}  // namespace
}  // namespace quillbird::logging
