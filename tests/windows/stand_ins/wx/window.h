// Stand-in for the Windows syntax check: the part of wxWidgets 3.2's window and string classes the Windows files
// use, with the real signatures. Never built into the program.
#pragma once

#include <string>

using wxCoord = int;

class wxString
{
public:
    wxString(const char* text);
    std::string utf8_string() const;
};

class wxArrayString
{
public:
    const wxString* begin() const;
    const wxString* end() const;
};

class wxDropTarget;

class wxWindow
{
public:
    virtual ~wxWindow() = default;
    virtual void SetDropTarget(wxDropTarget* dropTarget);
};
