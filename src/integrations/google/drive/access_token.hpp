// The Drive service's access token, for the Drive commands and requests.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace quillbird::integrations::google::drive {

// get_valid_google_token for Google Drive.
boost::asio::awaitable<Result<std::string>> get_drive_access_token(const app::AppHandle& app);

}  // namespace quillbird::integrations::google::drive
