/*
 * Turns each spdlog record into a log event for the pages. The record is formatted with the sink's
 * formatter, stripped of trailing line breaks, and emitted with the page's numeric level.
 */
#include "host/webview_log_sink.hpp"

namespace quillbird::host {

namespace {

// The page's log levels: 1 trace, 2 debug, 3 info, 4 warn, 5 error.
int page_level(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace:
        return 1;
    case spdlog::level::debug:
        return 2;
    case spdlog::level::info:
        return 3;
    case spdlog::level::warn:
        return 4;
    // Critical, off and any other level map to 5, the same as error.
    default:
        return 5;
    }
}

}  // namespace

WebViewLogSink::WebViewLogSink(ipc::EventHub& events)
    : events_(events)
{}

void WebViewLogSink::sink_it_(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line = fmt::to_string(formatted);
    // Removes every trailing newline or carriage return, so "x\r\n" becomes "x".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    events_.emit(kLogEvent, {{"level", page_level(msg.level)}, {"message", std::move(line)}});
}

}  // namespace quillbird::host
