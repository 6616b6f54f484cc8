#include "config/child_environment.hpp"
#include "host/platform/web_engine.hpp"

namespace quillbird::host::platform {

// The windows show small static forms: WebKitGTK's accelerated compositing buys them nothing and costs a GL
// context per page (about 70 MB per web process with a software GL, and its start-up). WebKit reads this when it
// makes a view's settings; setting the policy on a view it already made leaves the page unpainted.
void prepare_web_engine()
{
    config::set_for_this_process("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
}

}  // namespace quillbird::host::platform
