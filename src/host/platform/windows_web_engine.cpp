#include "host/platform/web_engine.hpp"

namespace quillbird::host::platform {

// WebView2 composites in its own GPU process and offers nothing to trade here.
void prepare_web_engine() {}

// WebView2 maps the app's origin per view, through the view's own handler.
bool serve_assets_to_every_view(const app_context::AssetTable&)
{
    return false;
}

}  // namespace quillbird::host::platform
