// Drive's "Open with" menu reaches the program as a "quillbird://drive-open" link; the request it carries is kept
// pending until the front end takes it, and announced.
#pragma once

#include "app/app_handle.hpp"

#include <boost/url/url_view.hpp>

#include <string_view>

namespace quillbird::integrations::google::drive {

inline constexpr std::string_view kOpenWithLogTarget = "quillbird_desktop_lib::integrations::google::drive::open_with";
inline constexpr std::string_view kOpenWithRequestEvent = "drive-open-with-request";

// Reads "fileId" (required, a Drive id), "userId" (required, may be empty) and "resourceKey" (absent or empty:
// none; else a Drive id) from the link's query, stores the request as the pending one and emits
// "drive-open-with-request" with it. A link that does not read is logged and changes nothing.
void handle_drive_open_deep_link(const app::AppHandle& app, const boost::urls::url_view& url);

}  // namespace quillbird::integrations::google::drive
