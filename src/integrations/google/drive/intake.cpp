/*
 * Decides where a Drive PDF is saved, downloads it for the picker path and registers the saved
 * file as the current PDF. select_drive_pdf runs download_place before asking for a token, so a
 * missing Downloads folder or an unacceptable name fails without any network request. The download
 * then runs with no resource key, progress report or cancel flag. accept_drive_pdf writes the
 * path, label and Drive folder into app state and only then emits the change event.
 */
#include "integrations/google/drive/intake.hpp"

#include "app/app_state.hpp"
#include "integrations/google/drive/access_token.hpp"
#include "integrations/google/drive/safe_file_name.hpp"
#include "integrations/google/drive/status_commands.hpp"
#include "logging/log.hpp"
#include "pdf_intake/accept.hpp"
#include "pdf_intake/pdf_path.hpp"

namespace quillbird::integrations::google::drive {

// The folder lookup runs first, so its failure is the one reported even when the name would be
// refused too.
Result<DownloadPlace> download_place(const DriveFileSettings& settings, std::string_view drive_name)
{
    auto folder = settings.downloads_folder();
    if (!folder) {
        return fail(AppError::io_message(std::string(kNoDownloadsFolderMessage)));
    }
    // A name that could never be opened is refused before its file is downloaded.
    auto name = safe_pdf_file_name(drive_name);
    if (!name) {
        return fail(std::move(name.error()));
    }
    return DownloadPlace{.folder = std::move(*folder), .file_name = std::move(*name)};
}

boost::asio::awaitable<Result<fill::PdfInfo>> select_drive_pdf(const app::AppHandle& app,
                                                               const DrivePickerParams& selection,
                                                               const DriveFileSettings& settings)
{
    const auto [handle, client] = app::clone_app_and_api_client(app);
    auto place = download_place(settings, selection.file_name);
    if (!place) {
        co_return fail(std::move(place.error()));
    }
    // The token is requested only once the place is settled.
    const auto token = co_await get_drive_access_token(handle);
    if (!token) {
        co_return fail(token.error());
    }
    const MediaDownload download{
        .file_id = selection.file_id,
        .resource_key = std::nullopt,
        .folder = std::move(place->folder),
        .file_name = std::move(place->file_name),
        .report = {},
        .cancel = nullptr,
        .stall_limit = settings.stall_limit,
    };
    auto saved = co_await download_drive_media(handle, *client, *token, download);
    if (!saved) {
        co_return fail(std::move(saved.error()));
    }
    // Logs the Drive name from the selection, not the saved name, which may carry a suffix such as
    // "report_1.pdf".
    logging::info(kCommandsLogTarget, "drive pdf selected filename={}", selection.file_name);
    co_return accept_drive_pdf(handle, *saved, selection.parent_id);
}

Result<fill::PdfInfo> accept_drive_pdf(const app::AppHandle& app,
                                       const std::filesystem::path& path,
                                       std::optional<std::string> parent_id)
{
    // A path with no file name part gives an empty name and is refused before any state changes.
    std::string name = path.filename().string();
    if (name.empty()) {
        return fail(AppError::io_message("Invalid file path."));
    }
    std::string text = path.string();
    // Validation comes before every state update. On failure the state is untouched and the saved
    // file is left where it is.
    if (auto valid = pdf_intake::validate_pdf_path(text); !valid) {
        return fail(std::move(valid.error()));
    }
    app.state.set_current_pdf_path(text);
    app.state.set_pdf_source_label(std::string(kDriveSourceLabel));
    app.state.set_drive_origin(std::move(parent_id));
    // Emitted only after path, label and origin are all set, so whatever reacts to the event sees
    // them together.
    app.events.emit(pdf_intake::kPdfChangedEvent, nullptr);
    return fill::PdfInfo{
        .name = std::move(name), .path = std::move(text), .source_label = std::string(kDriveSourceLabel)};
}

}  // namespace quillbird::integrations::google::drive
