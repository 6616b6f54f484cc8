// Stand-in for the Windows syntax check: wxWidgets 3.2's drop targets with the signatures of wxMSW.
#pragma once

#include <wx/window.h>

enum wxDragResult
{
    wxDragError,
    wxDragNone,
    wxDragCopy,
    wxDragMove,
    wxDragLink,
    wxDragCancel
};

// A drop target is notified through these virtuals during a drag; an override whose signature
// differs from them fails to compile.
class wxDropTarget
{
public:
    virtual ~wxDropTarget() = default;
    virtual wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def);
    virtual wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def);
    virtual void OnLeave();
    virtual bool OnDrop(wxCoord x, wxCoord y);
    // OnData is the only pure virtual here. wxFileDropTarget overrides it and leaves OnDropFiles
    // pure for the program's own target to supply.
    virtual wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) = 0;
};

class wxFileDropTarget : public wxDropTarget
{
public:
    virtual bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) = 0;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;
};
