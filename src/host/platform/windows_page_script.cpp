#include "host/platform/page_script.hpp"
#include "text/windows_utf16.hpp"

#include <windows.h>

#include <WebView2.h>
#include <wrl/event.h>

#include <memory>

namespace quillbird::host::platform {

void evaluate_in_page(wxWebView& view, const std::string& script, ScriptDone done)
{
    auto* web_view = static_cast<ICoreWebView2*>(view.GetNativeBackend());
    auto shared_done = std::make_shared<ScriptDone>(std::move(done));
    const HRESULT started = web_view->ExecuteScript(
        text::widen(script).c_str(),
        Microsoft::WRL::Callback<ICoreWebView2ExecuteScriptCompletedHandler>([shared_done](HRESULT result,
                                                                                           LPCWSTR json) -> HRESULT {
            if (FAILED(result)) {
                (*shared_done)(std::unexpected(std::string("script failed")));
            } else {
                (*shared_done)(text::narrow(json));
            }
            return S_OK;
        }).Get());
    if (FAILED(started)) {
        (*shared_done)(std::unexpected(std::string("script could not be started")));
    }
}

}  // namespace quillbird::host::platform

namespace quillbird::host::platform {

// WebView2 posts JSON as data to the page, where the bridge script's message listener hands it to deliver.
void deliver_to_page(wxWebView& view, const std::string& message_json)
{
    auto* web_view = static_cast<ICoreWebView2*>(view.GetNativeBackend());
    web_view->PostWebMessageAsJson(text::widen(message_json).c_str());
}

}  // namespace quillbird::host::platform

namespace quillbird::host::platform {

// WebView2 does not wait for a promise: the test hooks that use this run on Linux.
void call_async_in_page(wxWebView& view, const std::string& function_body, ScriptDone done)
{
    evaluate_in_page(view, "(async () => {" + function_body + "})()", std::move(done));
}

}  // namespace quillbird::host::platform

namespace quillbird::host::platform {

// wx registers the handler with WebView2 without waiting on the page. A second registration of the same name is
// refused, and the bound event still reaches every listener that passes it on.
void listen_to_page_messages(wxWebView& view, PageMessageListener received)
{
    view.AddScriptMessageHandler("ipc");
    view.Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [received = std::move(received)](wxWebViewEvent& event) {
        received(event.GetString().utf8_string());
        event.Skip();
    });
}

}  // namespace quillbird::host::platform
