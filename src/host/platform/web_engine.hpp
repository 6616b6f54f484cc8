#pragma once

#include "app_context/embedded_assets.hpp"

namespace quillbird::host::platform {

// Settles how the web engine draws, for every window the program opens. First thing in the process: before any
// thread starts.
void prepare_web_engine();

// Serves the app's origin to every view the engine makes from now on, for the life of the process, where the
// engine keeps one scheme handler for all views; false where each view needs a handler of its own. Main thread,
// before the first view is made.
bool serve_assets_to_every_view(const app_context::AssetTable& assets);

}  // namespace quillbird::host::platform
