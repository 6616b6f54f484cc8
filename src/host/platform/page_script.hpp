// Runs a script in a web view's page as the host. The page's Content-Security-Policy forbids eval, which wx's
// own RunScriptAsync relies on; the engines' native calls are not bound by the page's policy.
#pragma once

#include <wx/webview.h>

#include <expected>
#include <functional>
#include <string>

namespace quillbird::host::platform {

// The script's value as JSON text, or the engine's error text. Called on the main thread.
using ScriptDone = std::function<void(std::expected<std::string, std::string>)>;

void evaluate_in_page(wxWebView& view, const std::string& script, ScriptDone done);

}  // namespace quillbird::host::platform
