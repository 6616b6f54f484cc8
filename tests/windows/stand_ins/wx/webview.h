// Stand-in for the Windows syntax check: wxWebView as wxWidgets 3.2 declares the parts the Windows files use.
#pragma once

#include <wx/window.h>

class wxWebViewEvent
{
public:
    const wxString& GetString() const;
    void Skip(bool skip = true);
};

template <typename Event>
class wxEventTypeTag
{};

extern const wxEventTypeTag<wxWebViewEvent> wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED;

class wxWebView : public wxWindow
{
public:
    // ICoreWebView2* under the Edge back end.
    virtual void* GetNativeBackend() const = 0;
    virtual bool AddScriptMessageHandler(const wxString& name) = 0;

    template <typename Event, typename Functor>
    void Bind(const wxEventTypeTag<Event>& /*eventType*/, const Functor& /*functor*/, int /*winid*/ = -1, int /*lastId*/ = -1)
    {}
};
