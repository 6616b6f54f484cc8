// A Drive file's content streamed into a new file of a folder: each chunk is written as it arrives, under a
// temporary name that becomes the file's free name only once the body is complete. Whatever fails, nothing
// partial stays and no existing file is touched.
#pragma once

#include "api/http_client.hpp"
#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "integrations/google/drive/client.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillbird::integrations::google::drive {

inline constexpr std::string_view kDownloadFailedMessage =
    "Could not download the file. Check your internet connection and try again.";
inline constexpr std::string_view kSaveFailedMessage = "Could not save the downloaded file. Please try again.";
inline constexpr std::string_view kDownloadCanceledMessage = "Download canceled.";

// Called once when the body starts (0 bytes) and once after each chunk written.
using DownloadProgressReport = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

struct MediaDownload
{
    std::string file_id;
    std::optional<std::string> resource_key;
    std::filesystem::path folder;
    std::string file_name;          // one safe file name; "_1", "_2" ... go before its extension when it is taken
    DownloadProgressReport report;  // optional
    std::shared_ptr<std::atomic<bool>> cancel;  // optional; read at each chunk and while the body stalls
    std::chrono::milliseconds stall_limit = kMediaTimeout;
};

// Sends the Drive media request (retried as every Drive request) with the token and saves its body. Returns the
// path written. A cancel seen before the answer, at a chunk or while the body stalls: io "Download canceled."; a body
// cut off or stalled: integration "Could not download the file. ..."; a file that cannot be created, written or moved
// into place: io "Could not save the downloaded file. Please try again.".
boost::asio::awaitable<Result<std::filesystem::path>> download_drive_media(const app::AppHandle& app,
                                                                           const api::HttpClient& client,
                                                                           const std::string& access_token,
                                                                           const MediaDownload& download);

}  // namespace quillbird::integrations::google::drive
