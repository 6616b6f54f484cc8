/*
 * Shows message, question and file dialogs on the main thread for callers on any thread, through
 * MainThread::call. Open questions are kept on a stack, so bring_question_forward can raise the
 * newest one. Work handed to after_answers waits until no question is open and is then posted
 * rather than run inline. When the main-thread queue is closed, ask answers false, open_files
 * returns an empty list and message shows nothing.
 */
#include "host/native_dialogs.hpp"

#include "host/main_thread.hpp"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <utility>

namespace quillbird::host {

namespace {

long icon_style(app::DialogKind kind)
{
    switch (kind) {
    case app::DialogKind::Warning:
        return wxICON_WARNING;
    case app::DialogKind::Error:
        return wxICON_ERROR;
    // Information, and any kind not listed above, gets the information icon.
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
            // A filter named "PDF Files (*.pdf)" with extensions pdf and PDF gives "PDF Files
            // (*.pdf)|*.pdf;*.PDF".
            patterns += (patterns.empty() ? "" : ";") + wxString("*.") + wxString::FromUTF8(extension);
        }
        wildcard += (wildcard.empty() ? "" : "|") + wxString::FromUTF8(filter.name) + "|" + patterns;
    }
    // With no filters at all, wx's default wildcard is used.
    return wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard;
}

}  // namespace

bool NativeDialogs::ask(const app::MessageDialog& dialog)
{
    // An ended event loop reads as not confirmed.
    return MainThread::call<bool>([this, &dialog] { return show_question(dialog); }).value_or(false);
}

bool NativeDialogs::show_question(const app::MessageDialog& dialog)
{
    const long default_button = dialog.cancel_is_default ? wxCANCEL_DEFAULT : wxOK_DEFAULT;
    wxMessageDialog question(nullptr,
                             wxString::FromUTF8(dialog.message),
                             wxString::FromUTF8(dialog.title),
                             wxOK | wxCANCEL | default_button | icon_style(dialog.kind));
    // The caller's labels replace the OK and Cancel texts, and their return values are the same.
    question.SetOKCancelLabels(wxString::FromUTF8(dialog.ok_label), wxString::FromUTF8(dialog.cancel_label));

    struct Open
    {
        // The guard pops on scope exit, so the stack stays balanced when a second question opens
        // inside this one's modal loop.
        std::vector<wxDialog*>& questions;

        ~Open() { questions.pop_back(); }
    };

    bool confirmed = false;
    {
        open_questions_.push_back(&question);
        const Open open{open_questions_};
        confirmed = question.ShowModal() == wxID_OK;
    }
    // Only the outermost question flushes the waiting work; a nested one closing leaves it queued.
    if (open_questions_.empty()) {
        // Posted: the asker takes its answer first.
        for (auto& then : std::exchange(after_answers_, {})) {
            MainThread::post(std::move(then));
        }
    }
    return confirmed;
}

bool NativeDialogs::asking()
{
    return !open_questions_.empty();
}

// Raising a window asks the window manager to activate it, which gives it the keyboard focus.
void NativeDialogs::bring_question_forward()
{
    if (!open_questions_.empty()) {
        open_questions_.back()->Raise();
    }
}

void NativeDialogs::after_answers(std::function<void()> then)
{
    // With no question open, the work is posted at once rather than run here.
    if (open_questions_.empty()) {
        MainThread::post(std::move(then));
    } else {
        after_answers_.push_back(std::move(then));
    }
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
        // The value only meets call's need for a result and is ignored.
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
               // Cancelling gives the same empty list as an ended event loop.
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
