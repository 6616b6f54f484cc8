// The front end's two local file commands.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quillbird::fill {

// Opens an existing regular PDF file with the system's default application; anything else is refused with the
// same text as a failed open, so a page cannot start programs or open folders through it. Ends when the opener
// reports, holding no thread meanwhile.
boost::asio::awaitable<Result<void>> open_file(const app::AppHandle& app, const std::string& path);

// Each path's size in bytes as reported by the file system, or nothing when its metadata cannot be read.
std::vector<std::optional<double>> get_file_sizes(const app::AppHandle& app, const std::vector<std::string>& paths);

}  // namespace quillbird::fill
