// Which plugin commands each window's page may call. The application's own commands are never looked up here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbird::app_context {

// Nothing when the call is allowed, else the refusal text "Command {key} not allowed by ACL".
// `local_origin` is false for any page not served from the app's own origin: such a page gets no grant.
std::optional<std::string> judge_plugin_call(std::string_view key, std::string_view window_label, bool local_origin);

// The opener's URL scope: mailto:, tel:, http: and https: URLs without control characters.
bool opener_url_allowed(std::string_view url);

// Links a page follows, in its window or in a new one, that the host opens in the system browser: http:, https:
// and mailto: URLs, as the web view reports them (scheme in lower case).
bool link_opens_in_browser(std::string_view url);

}  // namespace quillbird::app_context
