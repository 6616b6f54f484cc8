// A fill session's status and its filled PDF, saved beside the PDF the session was submitted with.
#pragma once

#include "api/types.hpp"
#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbird::fill {

boost::asio::awaitable<Result<api::SessionStatus>> check_status(const app::AppHandle& app,
                                                                const std::string& session_id);

// Downloads the filled PDF and saves it as "{stem}_filled.pdf" (made unique) beside the session's PDF, or beside
// the current PDF for a session this run did not start. Returns the saved path.
boost::asio::awaitable<Result<std::string>> download_filled(const app::AppHandle& app, const std::string& session_id);

// The folder joined with the name when that is free, else with "{stem}_{n}{.ext}" for the first free n from 1.
// Any failure to read a candidate's metadata counts as free; a folder counts as taken.
std::filesystem::path unique_save_path(const std::filesystem::path& folder, std::string_view file_name);

// "{stem}_filled.pdf" for the PDF at that path.
std::string filled_file_name(const std::filesystem::path& pdf_path);

}  // namespace quillbird::fill
