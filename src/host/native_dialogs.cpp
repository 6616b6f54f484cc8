#include "host/native_dialogs.hpp"

#include "host/main_thread.hpp"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace quillbird::host {

namespace {

long icon_style(app::DialogKind kind)
{
    switch (kind) {
    case app::DialogKind::Warning:
        return wxICON_WARNING;
    case app::DialogKind::Error:
        return wxICON_ERROR;
    default:
        return wxICON_INFORMATION;
    }
}

// "PDF Files (*.pdf)|*.pdf" for each filter, joined by "|".
wxString wildcard_of(const std::vector<app::FileFilter>& filters)
{
    wxString wildcard;
    for (const auto& filter : filters) {
        wxString patterns;
        for (const auto& extension : filter.extensions) {
            patterns += (patterns.empty() ? "" : ";") + wxString("*.") + wxString::FromUTF8(extension);
        }
        wildcard += (wildcard.empty() ? "" : "|") + wxString::FromUTF8(filter.name) + "|" + patterns;
    }
    return wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard;
}

}  // namespace

bool NativeDialogs::ask(const app::MessageDialog& dialog)
{
    return MainThread::call<bool>([&dialog] {
               const long default_button = dialog.cancel_is_default ? wxCANCEL_DEFAULT : wxOK_DEFAULT;
               wxMessageDialog question(nullptr,
                                        wxString::FromUTF8(dialog.message),
                                        wxString::FromUTF8(dialog.title),
                                        wxOK | wxCANCEL | default_button | icon_style(dialog.kind));
               question.SetOKCancelLabels(wxString::FromUTF8(dialog.ok_label), wxString::FromUTF8(dialog.cancel_label));
               return question.ShowModal() == wxID_OK;
           })
        .value_or(false);
}

void NativeDialogs::message(const app::MessageDialog& dialog)
{
    MainThread::call<bool>([&dialog] {
        wxMessageDialog note(nullptr,
                             wxString::FromUTF8(dialog.message),
                             wxString::FromUTF8(dialog.title),
                             wxOK | icon_style(dialog.kind));
        note.SetOKLabel(wxString::FromUTF8(dialog.ok_label));
        note.ShowModal();
        return true;
    });
}

std::vector<std::string> NativeDialogs::open_files(const app::OpenFileDialog& dialog)
{
    return MainThread::call<std::vector<std::string>>([&dialog] {
               long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | (dialog.multiple ? wxFD_MULTIPLE : 0);
               wxFileDialog chooser(nullptr,
                                    wxString::FromUTF8(dialog.title),
                                    wxEmptyString,
                                    wxEmptyString,
                                    wildcard_of(dialog.filters),
                                    style);
               std::vector<std::string> chosen;
               if (chooser.ShowModal() != wxID_OK) {
                   return chosen;
               }
               wxArrayString paths;
               chooser.GetPaths(paths);
               for (const auto& path : paths) {
                   chosen.push_back(path.utf8_string());
               }
               return chosen;
           })
        .value_or(std::vector<std::string>{});
}

}  // namespace quillbird::host
