#include "host/platform/page_script.hpp"

#include <windows.h>

#include <WebView2.h>
#include <wrl.h>

#include <memory>

namespace quillbird::host::platform {

namespace {

std::wstring widen(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string narrow(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

void evaluate_in_page(wxWebView& view, const std::string& script, ScriptDone done)
{
    auto* web_view = static_cast<ICoreWebView2*>(view.GetNativeBackend());
    auto shared_done = std::make_shared<ScriptDone>(std::move(done));
    const HRESULT started = web_view->ExecuteScript(
        widen(script).c_str(),
        Microsoft::WRL::Callback<ICoreWebView2ExecuteScriptCompletedHandler>([shared_done](HRESULT result,
                                                                                           LPCWSTR json) -> HRESULT {
            if (FAILED(result)) {
                (*shared_done)(std::unexpected(std::string("script failed")));
            } else {
                (*shared_done)(narrow(json));
            }
            return S_OK;
        }).Get());
    if (FAILED(started)) {
        (*shared_done)(std::unexpected(std::string("script could not be started")));
    }
}

}  // namespace quillbird::host::platform
