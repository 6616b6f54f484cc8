// Storing a local file (a filled PDF) in the connected Google Drive with one multipart upload: JSON metadata, then
// the file streamed from disk.
#pragma once

#include "api/http_client.hpp"
#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::integrations::google::drive {

inline constexpr std::string_view kFallbackUploadName = "filled.pdf";
inline constexpr std::string_view kUploadReadFailure = "Could not read the file to upload.";

// A file may be large and the line slow: the upload is bounded by the wait for the answer's headers once the body
// is sent and by any stretch of this length without progress, not by a deadline.
inline constexpr std::chrono::seconds kUploadTimeout{120};

// The path's last component when there is one and it is valid UTF-8; otherwise "filled.pdf".
std::string upload_name(std::string_view local_path);

// The folder asked for, used as given (also empty); without one, the Drive folder the current PDF came from.
std::optional<std::string> upload_folder(const std::optional<std::string>& folder_id, const app::AppState& state);

// {"name":...} or {"name":...,"parents":[folder]}, compact.
std::string upload_metadata_json(std::string_view name, const std::optional<std::string>& folder);

// POST "{upload_url}" with the Bearer token and a multipart body: part "metadata" (the JSON), then part "file"
// (the local file with the upload name, application/pdf). The file is opened again for every attempt and streamed
// while the request is sent; an unreadable file is the io error "Could not read the file to upload.".
Result<api::HttpRequest> build_drive_upload_request(const std::string& local_path,
                                                    std::string_view metadata_json,
                                                    std::string_view upload_name,
                                                    std::string_view upload_url,
                                                    std::string_view access_token);

// Uploads the local file into the folder chosen by upload_folder; Drive's answer is not read.
boost::asio::awaitable<Result<void>> upload_to_drive(const app::AppHandle& app,
                                                     const std::string& local_path,
                                                     const std::optional<std::string>& folder_id);

// upload_to_drive (async): localPath, then folderId (absent or null: none).
std::vector<app::Handler> upload_commands();

}  // namespace quillbird::integrations::google::drive
