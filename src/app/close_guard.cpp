/*
 * Gates window closing on the fill guard: with no fill running the window closes at once,
 * otherwise the user must accept a confirmation whose default button is Cancel. Closing the main
 * window clears the guard.
 */
#include "app/close_guard.hpp"

namespace quillbird::app {

MessageDialog fill_in_progress_dialog()
{
    return MessageDialog{
        .title = "Fill in progress",
        .message = "A form is currently being filled. Closing now will cancel the process.\n\nAre you sure?",
        .kind = DialogKind::Info,
        .ok_label = "Close",
        .cancel_label = "Cancel",
        // Enter must not abandon a running fill.
        .cancel_is_default = true,
    };
}

bool allow_window_close(const FillGuard& guard, Dialogs& dialogs)
{
    if (!guard.active()) {
        return true;
    }
    return dialogs.ask(fill_in_progress_dialog());
}

void forget_fill_of_closed_window(FillGuard& guard, std::string_view label)
{
    // Any other window label leaves the guard as it is.
    if (label == kMainWindowLabel) {
        guard.set_active(false);
    }
}

}  // namespace quillbird::app
