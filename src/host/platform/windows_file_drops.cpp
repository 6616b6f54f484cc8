/*
 * Reports file drags over a web view on Windows through a wx file drop target, turning each wx
 * callback into one DropEvent phase. Paths arrive only with the drop; enter and over carry a
 * position alone.
 */
#include "host/platform/file_drops.hpp"

#include <wx/dnd.h>

namespace quillbird::host::platform {

namespace {

// wx's own file drop target on the web view's window: it reports paths on drop and position while dragging.
class FileDrops : public wxFileDropTarget
{
public:
    explicit FileDrops(std::function<void(const DropEvent&)> on_event)
        : on_event_(std::move(on_event))
    {}

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult result) override
    {
        on_event_({DropPhase::Enter, {}, x, y});
        // A drag that offers nothing droppable stays refused; anything else is shown as a copy.
        return result == wxDragNone ? wxDragNone : wxDragCopy;
    }

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override
    {
        on_event_({DropPhase::Over, {}, x, y});
        return wxDragCopy;
    }

    void OnLeave() override { on_event_({DropPhase::Leave, {}, 0, 0}); }

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override
    {
        std::vector<std::string> paths;
        for (const auto& name : names) {
            paths.push_back(name.utf8_string());
        }
        on_event_({DropPhase::Drop, std::move(paths), x, y});
        return true;
    }

private:
    std::function<void(const DropEvent&)> on_event_;
};

}  // namespace

void watch_file_drops(wxWebView& view, std::function<void(const DropEvent&)> on_event)
{
    // The window takes ownership of the target, so it is freed with the view.
    view.SetDropTarget(new FileDrops(std::move(on_event)));
}

}  // namespace quillbird::host::platform
