// Forwards every log record to the pages as the logging plugin's event, so the page's console can follow.
#pragma once

#include "ipc/event_hub.hpp"

#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace quillbird::host {

inline constexpr std::string_view kLogEvent = "log://log";

class WebViewLogSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit WebViewLogSink(ipc::EventHub& events);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;

    void flush_() override {}

private:
    ipc::EventHub& events_;
};

}  // namespace quillbird::host
