// The deep link that brings the sign-in page's answer back: "quillbird://callback?state=…&code=…" or "…&error=…".
#pragma once

#include "app/app_handle.hpp"

#include <boost/url/url_view.hpp>

namespace quillbird::auth {

inline constexpr std::string_view kCallbackLogTarget = "quillbird_desktop_lib::auth::callback";

// Hands the code (or the page's refusal) to the pending sign-in whose state the link carries. A link without a
// state is logged and changes nothing; one with another state is dropped by the round trip.
void handle_auth_callback(const app::AppHandle& app, const boost::urls::url_view& url);

}  // namespace quillbird::auth
