/*
 * Connects each window's web view to the command dispatcher, the plugin host and the channels.
 * attach adds a listener for page messages and a bridge script injected at document start, with
 * the window label and the message cap filled in. A message is handled only while the view shows a
 * page of the app origin. It is parsed, then commands prefixed "plugin:" go to the plugin host and
 * all others to the dispatcher, with a rejection for an unknown command or for a malformed call
 * whose id can be recovered. Replies and posted messages pass through one shared outbox, which
 * delivers on the main thread to the window found by label.
 */
#include "host/bridge.hpp"

#include "host/asset_scheme_handler.hpp"
#include "host/bridge_script.hpp"
#include "host/main_thread.hpp"
#include "host/platform/page_script.hpp"
#include "host/plugins.hpp"
#include "ipc/messages.hpp"
#include "ipc/page_outbox.hpp"
#include "logging/log.hpp"

#include <fmt/format.h>

namespace quillbird::host {

namespace {

// The token includes its quotes, so replacing it with a JSON-encoded string leaves a valid string
// literal in the script. The cap token is bare and becomes a number.
constexpr std::string_view kLabelToken = "\"__QUILLBIRD_WINDOW_LABEL__\"";
constexpr std::string_view kMaxBytesToken = "__QUILLBIRD_MAX_MESSAGE_BYTES__";
constexpr std::string_view kPluginPrefix = "plugin:";

void replace_token(std::string& script, std::string_view token, std::string_view value)
{
    // Only the first occurrence is replaced, and a missing token leaves the script as it was.
    const auto at = script.find(token);
    if (at != std::string::npos) {
        script.replace(at, token.size(), value);
    }
}

ipc::PageOutbox& page_outbox()
{
    // Created on first use and shared by every sender. The two thread hooks let a send from any
    // thread reach the main thread through MainThread::post.
    static ipc::PageOutbox outbox({
        .on_main_thread = [] { return wxIsMainThread(); },
        .run_on_main = [](std::function<void()> fn) { MainThread::post(std::move(fn)); },
        .deliver =
            [](const std::string& window_label, const std::string& message) {
                // The window is looked up at delivery time, so a message for a window closed in
                // the meantime is dropped.
                if (AppWindow* window = find_window(window_label)) {
                    platform::deliver_to_page(*window->web_view(), message);
                }
            },
    });
    return outbox;
}

}  // namespace

std::string bridge_script_for(const std::string& window_label)
{
    std::string script(kBridgeScript);
    replace_token(script, kMaxBytesToken, std::to_string(ipc::kMaxPageMessageBytes));
    // dump() quotes and escapes the label, so main becomes "main" with its quotes, and a label
    // containing a quote cannot end the literal early.
    replace_token(script, kLabelToken, nlohmann::json(window_label).dump());
    return script;
}

void post_to_page(const std::string& window_label, std::string message_json)
{
    page_outbox().send(window_label, std::move(message_json));
}

PageResponder::PageResponder(std::string window_label, std::int64_t id, ipc::EventHub& channels)
    : window_label_(std::move(window_label))
    , id_(id)
    , channels_(channels)
{}

// A synchronous command answers on the main thread, inside the page's message callback: the answer needs no
// further loop turn.
void PageResponder::resolve(const app::Json& value)
{
    page_outbox().send_now_if_main(window_label_, ipc::encode_resolve(id_, value));
}

void PageResponder::reject(const app::Json& reason)
{
    page_outbox().send_now_if_main(window_label_, ipc::encode_reject(id_, reason));
}

void PageResponder::send_channel(std::int64_t channel, const app::Json& message)
{
    channels_.send_channel(window_label_, channel, message);
}

Bridge::Bridge(const app::Dispatcher& dispatcher, PluginHost& plugins, ipc::EventHub& channels)
    : dispatcher_(dispatcher)
    , plugins_(plugins)
    , channels_(channels)
{}

void Bridge::attach(AppWindow& window)
{
    wxWebView& view = *window.web_view();
    platform::listen_to_page_messages(view, [this, &window](const std::string& text) { on_message(window, text); });
    // Injected at document start so the bridge exists before the page's own scripts run.
    view.AddUserScript(wxString::FromUTF8(bridge_script_for(window.label())), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
}

void Bridge::on_message(AppWindow& window, const std::string& text)
{
    // The caller is the window whose web view received the message, and only pages of our own origin may call.
    if (!asset_path_of(window.web_view()->GetCurrentURL().utf8_string())) {
        logging::warn(logging::target::kHost, "message from a page off the app's origin dropped");
        return;
    }
    auto call = ipc::parse_page_call(text);
    if (!call) {
        logging::warn(logging::target::kHost, "malformed page message refused: {}", call.error().reason);
        // A reply is only possible when the parser still recovered the call's id; without one the
        // page gets no answer.
        if (call.error().id) {
            PageResponder(window.label(), *call.error().id, channels_)
                .reject(app::Json(fmt::format("invalid message: {}", call.error().reason)));
        }
        return;
    }
    // Shared so the handler can keep the responder and answer later, after this call has returned.
    auto responder = std::make_shared<PageResponder>(window.label(), call->id, channels_);
    if (call->cmd.starts_with(kPluginPrefix)) {
        plugins_.handle(call->cmd, call->args, window.label(), responder);
        return;
    }
    // A false result means no command of that name exists, and the page receives the not-found
    // text as its rejection.
    if (!dispatcher_.dispatch(call->cmd, std::move(call->args), responder)) {
        responder->reject(app::Json(app::command_not_found_text(call->cmd)));
    }
}

}  // namespace quillbird::host
