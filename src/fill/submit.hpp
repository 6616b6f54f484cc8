// Starting a fill: the current PDF's form id from the form cache (or a fresh upload), then a new session.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quillbird::fill {

inline constexpr std::string_view kFillTarget = "quillbird_desktop_lib::api::fill";

struct FillRequest
{
    std::string text_info;
    std::vector<std::string> profile_ids;
    std::vector<std::string> file_paths;
};

// 64 lowercase hex digits of the SHA-256 of the bytes.
std::string content_key(std::string_view bytes);

// The new session's id. The PDF is read once: its content key and the uploaded bytes come from that read.
// The session remembers the PDF it was submitted with.
boost::asio::awaitable<Result<std::string>> submit_fill(const app::AppHandle& app, const FillRequest& request);

}  // namespace quillbird::fill
