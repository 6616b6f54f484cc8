/*
 * Wraps the test kit's fake application for harnesses. A log sink formats each record and checks
 * that its only line break is the last byte, an event sink encodes each payload as JSON and drops
 * it, and FuzzApp ties them together. The constructor installs the log sink, adds a "main" window
 * to the fake, and routes its deep links to the sign-in, Drive open and Drive picker handlers.
 * handle_with hands out the fake's handle with the encoding sink and the caller's stores swapped
 * in.
 */
#include "fuzz_app.hpp"

#include "auth/callback.hpp"
#include "harness.hpp"
#include "integrations/google/drive/open_with.hpp"
#include "integrations/google/drive/picker.hpp"
#include "logging/log.hpp"

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>

namespace quillbird::fuzz {

namespace {

// Formats every record as the log file would get it and drops it; outside text must never break a record's line.
class OneLineRecords final : public spdlog::sinks::base_sink<std::mutex>
{
protected:
    // Outside text can put a break inside a record, and a record can also lack its closing break;
    // either way the first CR or LF is not the last byte, and the check fails.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        const std::string_view text(line.data(), line.size());
        require(text.find_first_of("\r\n") == text.size() - 1, "a log record stays on one line");
    }

    // Nothing is kept, so there is nothing to flush.
    void flush_() override {}
};

}  // namespace

void EncodingEventSink::emit(std::string_view, const nlohmann::ordered_json& payload)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing, so payloads
    // with outside bytes still encode; the text is discarded.
    [[maybe_unused]] const auto sent = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

app::AppHandle FuzzApp::handle_with(store::StoreFiles& stores)
{
    auto handle = fake_.handle();
    // Every field comes from the fake's handle except events, which is this app's encoding sink,
    // and stores, which is the caller's.
    return app::AppHandle{
        .windows = handle.windows,
        .dialogs = handle.dialogs,
        .events = events_,
        .runtime = handle.runtime,
        .stores = stores,
        .state = handle.state,
        .fill_guard = handle.fill_guard,
        .credentials = handle.credentials,
        .opener = handle.opener,
        .endpoints = handle.endpoints,
        .wall_clock = handle.wall_clock,
        .sleeper = handle.sleeper,
        .sign_in_flow = handle.sign_in_flow,
        .google_connect = handle.google_connect,
        .drive_picker = handle.drive_picker,
    };
}

FuzzApp::FuzzApp()
    : deep_links_({"quillbird"})
{
    logging::add_sink(std::make_shared<OneLineRecords>());
    fake_.windows.add_window("main");
    // As the program wires them once its setup listens.
    deep_links_.subscribe([this](const std::string& payload) {
        // Each payload gets a fresh handle(), so the handlers see the encoding sink and the fake's
        // own stores.
        app::route_deep_links(handle(),
                              payload,
                              {.callback = &auth::handle_auth_callback,
                               .drive_open = &integrations::google::drive::handle_drive_open_deep_link,
                               .drive_picker = &integrations::google::drive::handle_drive_picker_callback});
    });
}

}  // namespace quillbird::fuzz
