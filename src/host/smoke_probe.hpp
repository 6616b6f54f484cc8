// Test builds only: when QUILLBIRD_SMOKE_REPORT names a file, reports what the main window's page shows once the
// front end has drawn itself, so a test can tell a page that loaded from a blank window. A settings window runs
// the script QUILLBIRD_SMOKE_SETTINGS_SCRIPT names once its page has drawn itself, and reports nothing. For the
// benchmarks: the main window's page also runs the script QUILLBIRD_PAGE_START_SCRIPT names from its first moment,
// and the report holds when each page message arrived while the test script ran.
#pragma once

#include "host/app_window.hpp"

namespace quillbird::host {

void attach_smoke_probe_if_requested(AppWindow& window);

}  // namespace quillbird::host
