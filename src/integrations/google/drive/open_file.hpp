// Drive "Open with": the file of a request is checked against the connected account, streamed into the Downloads
// folder with progress over the caller's channel, and made the current PDF. `cancel_drive_open` raises the flag it
// reads at each chunk.
#pragma once

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "error/app_error.hpp"
#include "fill/current_pdf.hpp"
#include "integrations/google/drive/intake.hpp"
#include "integrations/google/drive/types.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quillbird::integrations::google::drive {

inline constexpr std::string_view kNotConnectedMessage = "Connect Google Drive to open this file.";
inline constexpr std::string_view kOtherAccountMessage =
    "This file belongs to a different Google account than the one connected to Quillbird.";
inline constexpr std::string_view kOpenCanceledMessage = "Opening from Google Drive was canceled.";
inline constexpr std::string_view kMetadataUnreadableMessage = "Could not read the file details from Google Drive.";

// One progress message: {"downloaded": bytes written so far, "total": the body's declared length or null}, both
// as floating-point numbers.
struct DownloadProgress
{
    double downloaded = 0;
    std::optional<double> total;
};

nlohmann::ordered_json to_json(const DownloadProgress& progress);

// The connected account's id: the stored one, else fetched from user info once and stored.
boost::asio::awaitable<Result<std::string>> connected_google_user_id(const app::AppHandle& app);

boost::asio::awaitable<Result<fill::PdfInfo>> open_drive_file(const app::AppHandle& app,
                                                              const DriveOpenWithRequest& request,
                                                              const app::Channel& on_progress,
                                                              const DriveFileSettings& settings);

}  // namespace quillbird::integrations::google::drive
