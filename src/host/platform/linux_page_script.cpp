#include "host/platform/page_script.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace quillbird::host::platform {

namespace {

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
        std::string message = error != nullptr ? error->message : "script failed";
        g_clear_error(&error);
        (*done)(std::unexpected(std::move(message)));
        return;
    }
    char* json = jsc_value_to_json(value, 0);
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
                                        &on_evaluated,
                                        new ScriptDone(std::move(done)));
}

}  // namespace quillbird::host::platform
