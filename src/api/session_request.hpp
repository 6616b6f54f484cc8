// Creating a fill session: JSON (retried) without source files, multipart (sent once) with them.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quillbird::api {

struct SessionRequest
{
    std::string form_id;
    std::string text_info;  // left out when empty
    std::vector<std::string> profile_ids;
    std::vector<std::string> file_paths;  // empty: JSON mode
};

// {"form_id", "profile_ids", "text_info" (only when not empty)}, in this order.
nlohmann::ordered_json session_json(const SessionRequest& request);

// The new session's id; awaited at once by the caller, whose request it reads until it ends.
boost::asio::awaitable<Result<std::string>> create_session(const app::AppHandle& app, const SessionRequest& request);

}  // namespace quillbird::api
