// Files dragged onto a window's web view, with their full paths (a page's own drop events carry none). The web
// view itself never opens or navigates to a dropped file.
#pragma once

#include <wx/webview.h>

#include <functional>
#include <string>
#include <vector>

namespace quillbird::host::platform {

enum class DropPhase
{
    Enter,
    Over,
    Drop,
    Leave,
};

struct DropEvent
{
    DropPhase phase;
    std::vector<std::string> paths;  // enter and drop; local files only
    int x = 0;                       // logical pixels within the web view
    int y = 0;
};

// Calls `on_event` on the main thread for every phase of a file drag over the web view.
void watch_file_drops(wxWebView& view, std::function<void(const DropEvent&)> on_event);

}  // namespace quillbird::host::platform
