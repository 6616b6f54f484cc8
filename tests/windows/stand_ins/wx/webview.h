// Stand-in for the Windows syntax check: wxWebView as wxWidgets 3.2 declares the parts the Windows files use.
#pragma once

#include <wx/window.h>

class wxWebView : public wxWindow
{
public:
    // ICoreWebView2* under the Edge back end.
    virtual void* GetNativeBackend() const = 0;
};
