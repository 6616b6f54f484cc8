/*
 * Dispatches the page's plugin calls. handle catches anything a handler throws. handle_judged
 * checks each call against the permissions, lets the updater claim it, sends dialog and opener
 * calls off to be answered later, and runs the rest at once through run. Calls the updater does
 * not claim are answered through the shared responder, either directly, from a task posted to the
 * main thread, or from the opener's callback.
 */
#include "host/plugins.hpp"

#include "app/dialog_requests.hpp"
#include "app_context/permissions.hpp"
#include "config/build_config.hpp"
#include "host/main_thread.hpp"
#include "ipc/messages.hpp"
#include "logging/log.hpp"

#include <fmt/format.h>

namespace quillbird::host {

namespace {

constexpr std::string_view kWebViewTarget = "webview";
// Test builds only: answers a string of `bytes` bytes, so the benchmark can time answers of a given size.
constexpr std::string_view kSizedAnswerHook = "plugin:bench|answer";
// 8 MiB, the limit named in the rejection text below.
constexpr std::uint64_t kMaxSizedAnswerBytes = 8 * 1024 * 1024;

using app::Args;
using app::DispatchFailure;
using app::Json;
using app::Outcome;

std::string optional_or(const Args& args, std::string_view key, std::string fallback)
{
    auto value = args.optional_string(key);
    // A key that cannot be read, or that is present but null, yields the fallback.
    return value && *value ? **value : std::move(fallback);
}

void write_page_log(const Args& args)
{
    const auto level = args.value("level");
    const std::string message = optional_or(args, "message", "");
    // Level 1 is trace, 2 debug, 4 warn and 5 error; a missing or non-integer level, 3, or any
    // other number logs at info.
    const int severity = level && level->get().is_number_integer() ? level->get().get<int>() : 3;
    auto& logger = logging::logger(kWebViewTarget);
    switch (severity) {
    case 1:
        logger.trace("{}", message);
        break;
    case 2:
        logger.debug("{}", message);
        break;
    case 4:
        logger.warn("{}", message);
        break;
    case 5:
        logger.error("{}", message);
        break;
    default:
        logger.info("{}", message);
    }
}

Outcome sized_answer(const Args& args)
{
    const auto bytes = args.value("bytes");
    if (!bytes || !bytes->get().is_number_unsigned() || bytes->get().get<std::uint64_t>() > kMaxSizedAnswerBytes) {
        // A value that is present but wrong is reported as invalid; a missing key keeps the
        // lookup's own error.
        return app::answer_failure(bytes ? args.invalid("bytes", "expected a size up to 8 MiB") : bytes.error());
    }
    // For example, bytes 1024 answers a string of 1024 'x' characters.
    return app::answer(Json(std::string(bytes->get().get<std::size_t>(), 'x')));
}

}  // namespace

PluginHost::PluginHost(PluginServices services)
    : services_(std::move(services))
{}

void PluginHost::handle(const std::string& key,
                        const nlohmann::json& args,
                        const std::string& window_label,
                        std::shared_ptr<app::Responder> responder)
{
    // The same boundary as the commands: a handler that throws answers an error record and the program goes on.
    try {
        handle_judged(key, args, window_label, responder);
    } catch (...) {
        app::send_outcome(*responder, app::answer_escaped(key, std::current_exception()));
    }
}

void PluginHost::handle_judged(const std::string& key,
                               const nlohmann::json& args,
                               const std::string& window_label,
                               const std::shared_ptr<app::Responder>& responder)
{
    // This is compiled out of non-test builds, and the hook is answered before the permission
    // check.
    if constexpr (config::kTestHooks) {
        if (key == kSizedAnswerHook) {
            app::send_outcome(*responder, sized_answer(app::Args(key, args)));
            return;
        }
    }
    // A refusal text rejects the call before any handler sees it.
    if (auto refusal = app_context::judge_plugin_call(key, window_label, true)) {
        responder->reject(Json(*refusal));
        return;
    }
    // True means the updater took the call and answers it itself.
    if (services_.updater.handle(key, args, window_label, responder)) {
        return;
    }
    const Args parsed(key, args);
    // Dialogs are modal: they run from the event loop, not inside the page's message callback.
    if (key == "plugin:dialog|ask") {
        ask_later(parsed, responder);
    } else if (key == "plugin:dialog|message") {
        message_later(parsed, responder);
    } else if (key == "plugin:dialog|open") {
        open_files_later(parsed, responder);
    } else if (key == "plugin:opener|open_url") {
        open_url_when_reported(parsed, responder);
    } else {
        app::send_outcome(*responder, run(key, parsed, window_label));
    }
}

Outcome PluginHost::run(const std::string& key, const Args& args, const std::string& window_label)
{
    if (key == "plugin:log|log") {
        write_page_log(args);
        return app::answer_null();
    }
    if (key == "plugin:event|listen") {
        auto event = args.string("event");
        auto handler = args.value("handler");
        if (!event || !handler) {
            return app::answer_failure(!event ? event.error() : handler.error());
        }
        // The handler value must name an IPC channel; the listen id returned goes back to the page
        // for a later unlisten.
        auto channel = ipc::channel_id_of(*handler);
        if (!channel) {
            return app::answer_failure(args.invalid("handler", channel.error()));
        }
        return app::answer(Json(services_.events.listen(window_label, *event, *channel)));
    }
    if (key == "plugin:event|unlisten") {
        auto id = args.value("eventId");
        // Only integer ids pass; a present value of another type is reported with its type against
        // the expected i64.
        if (!id || !id->get().is_number_integer()) {
            return app::answer_failure(id ? args.invalid("eventId", app::invalid_type_text(*id, "i64")) : id.error());
        }
        services_.events.unlisten(window_label, id->get().get<std::int64_t>());
        return app::answer_null();
    }
    if (key == "plugin:app|version") {
        return app::answer(Json(services_.package.version_text));
    }
    if (key == "plugin:app|name") {
        return app::answer(Json(services_.package.name));
    }
    if (key == "plugin:process|restart") {
        // This only passes the request to the service and answers null at once.
        services_.request_restart();
        return app::answer_null();
    }
    // Any key not matched above gets this not-allowed failure, as an unknown command would.
    return app::answer_failure({fmt::format("Command {} not allowed by ACL", key)});
}

// Answered when the opener reports, which may come a little after the browser started.
void PluginHost::open_url_when_reported(const Args& args, std::shared_ptr<app::Responder> responder)
{
    auto url = args.string("url");
    if (!url) {
        responder->reject(Json(url.error().text));
        return;
    }
    // The URL is checked against the allowed list before the opener is called, and the rejection
    // names it.
    if (!app_context::opener_url_allowed(*url)) {
        responder->reject(Json(fmt::format("Not allowed to open url {}", *url)));
        return;
    }
    // The responder is captured by value, so it stays alive until the opener reports.
    services_.opener.open_url(
        *url, [responder](Result<void> opened) { app::send_outcome(*responder, app::answer_result(opened)); });
}

void PluginHost::ask_later(const Args& args, std::shared_ptr<app::Responder> responder)
{
    auto dialog = app::question_request(args);
    if (!dialog) {
        responder->reject(Json(dialog.error().text));
        return;
    }
    // Bad requests are rejected at once, on the calling thread. The posted task carries a copy of
    // the request and the responder, and it captures `this`, so the host must outlive it.
    MainThread::post([this, dialog = *dialog, responder] { responder->resolve(services_.dialogs.ask(dialog)); });
}

void PluginHost::message_later(const Args& args, std::shared_ptr<app::Responder> responder)
{
    auto dialog = app::message_request(args);
    if (!dialog) {
        responder->reject(Json(dialog.error().text));
        return;
    }
    MainThread::post([this, dialog = *dialog, responder] {
        services_.dialogs.message(dialog);
        // Resolves null only once message returns.
        responder->resolve(nullptr);
    });
}

void PluginHost::open_files_later(const Args& args, std::shared_ptr<app::Responder> responder)
{
    auto dialog = app::file_dialog_request(args);
    if (!dialog) {
        responder->reject(Json(dialog.error().text));
        return;
    }
    MainThread::post([this, dialog = std::move(*dialog), responder] {
        const auto paths = services_.dialogs.open_files(dialog);
        // No selection answers null. With multiple set the page gets an array, otherwise only the
        // first path; for example, paths /a and /b give ["/a","/b"] or "/a".
        if (paths.empty()) {
            responder->resolve(nullptr);
        } else if (dialog.multiple) {
            responder->resolve(Json(paths));
        } else {
            responder->resolve(Json(paths.front()));
        }
    });
}

}  // namespace quillbird::host
