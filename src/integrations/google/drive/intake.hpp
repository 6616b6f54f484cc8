// A PDF taken from Drive, through the picker or "Open with": saved into the Downloads folder and made current.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "fill/current_pdf.hpp"
#include "integrations/google/drive/downloads_folder.hpp"
#include "integrations/google/drive/media_download.hpp"
#include "integrations/google/drive/picker.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::integrations::google::drive {

inline constexpr std::string_view kDriveSourceLabel = "Google Drive";
inline constexpr std::string_view kNoDownloadsFolderMessage = "Could not find your Downloads folder.";

// Where downloads go and how long a download may stall; tests give their own.
struct DriveFileSettings
{
    DownloadsFolderLookup downloads_folder = [] {
        return find_downloads_folder();
    };
    std::chrono::milliseconds stall_limit = kMediaTimeout;
};

// Refuses a name that is not a PDF before anything is sent, downloads the file into the Downloads folder under the
// first free form of its safe name, and makes it current with its Drive folder.
boost::asio::awaitable<Result<fill::PdfInfo>> select_drive_pdf(const app::AppHandle& app,
                                                               const DrivePickerParams& selection,
                                                               const DriveFileSettings& settings);

// Makes a downloaded file the current PDF, labelled "Google Drive" and tied to its Drive folder (or to none), and
// emits "pdf-changed". A loaded PDF is replaced without asking. The file stays whatever fails.
Result<fill::PdfInfo> accept_drive_pdf(const app::AppHandle& app,
                                       const std::filesystem::path& path,
                                       std::optional<std::string> parent_id);

// Where a Drive file is saved: the Downloads folder and the file's safe name.
struct DownloadPlace
{
    std::filesystem::path folder;
    std::string file_name;
};

// Decided before anything is sent: io "Could not find your Downloads folder." or "Only PDF files are supported.".
Result<DownloadPlace> download_place(const DriveFileSettings& settings, std::string_view drive_name);

}  // namespace quillbird::integrations::google::drive
