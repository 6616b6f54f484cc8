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

namespace quillbird::host::platform {

// Hands a JSON message to the page's fixed receiver, window.__QUILLBIRD_IPC__.deliver, as data: the text is an
// argument of a constant function body, never part of the script.
void deliver_to_page(wxWebView& view, const std::string& message_json);

}  // namespace quillbird::host::platform

namespace quillbird::host::platform {

// Test hooks: runs `function_body` as the body of an async function in the page and hands back the JSON of
// what it returns, once its promise settles.
void call_async_in_page(wxWebView& view, const std::string& function_body, ScriptDone done);

}  // namespace quillbird::host::platform

namespace quillbird::host::platform {

using PageMessageListener = std::function<void(const std::string&)>;

// Hands each text the page posts to its "ipc" message handler to `received`, on the main thread. Every call adds
// a listener, and each sees every message. Returns at once: it never waits on the page.
void listen_to_page_messages(wxWebView& view, PageMessageListener received);

}  // namespace quillbird::host::platform
