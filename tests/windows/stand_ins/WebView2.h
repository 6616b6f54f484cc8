// Stand-in for the Windows syntax check: the two WebView2 interfaces the Windows files use, as the WebView2 SDK
// declares them (only the methods called here; the real ones have many more).
#pragma once

#include <unknwn.h>

struct ICoreWebView2ExecuteScriptCompletedHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

struct ICoreWebView2 : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
};
