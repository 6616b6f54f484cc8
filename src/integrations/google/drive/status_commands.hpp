// The Drive connection commands of the dispatcher that need no browser.
#pragma once

#include "app/dispatcher.hpp"

#include <vector>

namespace quillbird::integrations::google::drive {

inline constexpr std::string_view kCommandsLogTarget = "quillbird_desktop_lib::integrations::google::drive::commands";

// get_google_drive_status (sync), disconnect_google_drive (sync) and get_google_drive_access_token (async); none
// takes an argument from the call.
std::vector<app::Handler> status_commands();

}  // namespace quillbird::integrations::google::drive
