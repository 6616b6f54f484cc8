#include "host/platform/web_engine.hpp"

namespace quillbird::host::platform {

// WebView2 composites in its own GPU process and offers nothing to trade here.
void prepare_web_engine() {}

}  // namespace quillbird::host::platform
