// The decision taken when any window is asked to close: while a fill runs the user confirms first, since closing
// abandons the fill.
#pragma once

#include "app/app_handle.hpp"
#include "app/fill_guard.hpp"

namespace quillbird::app {

// The confirmation shown while a fill runs.
MessageDialog fill_in_progress_dialog();

// True when the window may close: at once while no fill runs, else only when the user chose "Close" (the host
// then destroys the window without a new close request). Blocks on the dialog; call on the main thread.
bool allow_window_close(const FillGuard& guard, Dialogs& dialogs);

// A fill runs in the main window's page and ends with it: once that window is gone no fill runs, and a main window
// built again later closes without asking.
void forget_fill_of_closed_window(FillGuard& guard, std::string_view label);

}  // namespace quillbird::app
