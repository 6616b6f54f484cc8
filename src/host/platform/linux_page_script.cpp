/*
 * Connects a WebKitGTK page to the host: it runs scripts and async function bodies through
 * WebKit's own calls, hands JSON to the page's receiver, and forwards what the page posts to its
 * "ipc" handler. Each script call gives WebKit a heap-allocated ScriptDone as callback data.
 * on_evaluated takes that back into a unique_ptr, so it is freed once the result arrives, on
 * success or on failure. Each page listener belongs to its signal connection, and forget_listener
 * deletes it when that connection goes.
 */
#include "host/platform/page_script.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace quillbird::host::platform {

namespace {

using Finish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

// One completion callback serves both WebKit calls; the template argument picks the finish
// function that matches the call that started it.
template <Finish finish>
void on_evaluated(GObject* source, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
    GError* error = nullptr;
    JSCValue* value = finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
        // A failure that sets no GError is still reported as an error, with a fixed text.
        std::string message = error != nullptr ? error->message : "script failed";
        g_clear_error(&error);
        (*done)(std::unexpected(std::move(message)));
        return;
    }
    char* json = jsc_value_to_json(value, 0);
    // A value WebKit gives no JSON for becomes the text null, so `done` never gets an empty string
    // on success.
    std::string text = json != nullptr ? json : "null";
    g_free(json);
    g_object_unref(value);
    (*done)(std::move(text));
}

}  // namespace

void evaluate_in_page(wxWebView& view, const std::string& script, ScriptDone done)
{
    auto* web_view = WEBKIT_WEB_VIEW(view.GetNativeBackend());
    webkit_web_view_evaluate_javascript(web_view,
                                        script.c_str(),
                                        static_cast<gssize>(script.size()),
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        &on_evaluated<&webkit_web_view_evaluate_javascript_finish>,
                                        new ScriptDone(std::move(done)));
}

}  // namespace quillbird::host::platform

namespace quillbird::host::platform {

void deliver_to_page(wxWebView& view, const std::string& message_json)
{
    // The message reaches the page only as the argument named message, so its text is never run as
    // script; a page with no receiver installed ignores it.
    static constexpr const char* kReceiver =
        "if (window.__QUILLBIRD_IPC__) { window.__QUILLBIRD_IPC__.deliver(JSON.parse(message)); }";
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message_json.c_str()));
    // All callbacks are null, so nothing learns whether the delivery ran or threw.
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view.GetNativeBackend()),
                                                   kReceiver,
                                                   -1,
                                                   g_variant_builder_end(&arguments),
                                                   nullptr,
                                                   nullptr,
                                                   nullptr,
                                                   nullptr,
                                                   nullptr);
}

}  // namespace quillbird::host::platform

namespace quillbird::host::platform {

void call_async_in_page(wxWebView& view, const std::string& function_body, ScriptDone done)
{
    // Unlike evaluate_in_page, WebKit takes this text as a function body and waits for a returned
    // promise before calling on_evaluated.
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(view.GetNativeBackend()),
        function_body.c_str(),
        static_cast<gssize>(function_body.size()),
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        &on_evaluated<&webkit_web_view_call_async_javascript_function_finish>,
        new ScriptDone(std::move(done)));
}

}  // namespace quillbird::host::platform

namespace quillbird::host::platform {

namespace {

void on_page_message(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer data)
{
    // The posted value is read as a string; a null result becomes the empty message.
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    const std::string message = text != nullptr ? text : "";
    g_free(text);
    (*static_cast<PageMessageListener*>(data))(message);
}

void forget_listener(gpointer data, GClosure* /*closure*/)
{
    delete static_cast<PageMessageListener*>(data);
}

}  // namespace

// Registered with WebKit itself: wx's AddScriptMessageHandler also runs a script synchronously, which holds the
// window's start until the web process is up and so delays loading the page.
void listen_to_page_messages(wxWebView& view, PageMessageListener received)
{
    auto* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view.GetNativeBackend()));
    // The ::ipc detail limits the signal to the handler registered under that name below; the heap
    // copy of the listener lives until the connection is destroyed.
    g_signal_connect_data(manager,
                          "script-message-received::ipc",
                          G_CALLBACK(&on_page_message),
                          new PageMessageListener(std::move(received)),
                          &forget_listener,
                          GConnectFlags{});
    // A second listener finds the name registered already.
    webkit_user_content_manager_register_script_message_handler(manager, "ipc");
}

}  // namespace quillbird::host::platform
