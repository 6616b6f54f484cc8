/*
 * Handles Drive "Open with". open_drive_file resets the shared cancel flag and checks that the
 * request's user id matches the connected account. It then fetches the file's name through the
 * metadata request, settles the save place from that name, and streams the content with progress
 * over the caller's channel. The saved file is accepted as the current PDF with no Drive folder.
 * connected_google_user_id keeps the account id in the token store, so user info is fetched only
 * when no id is stored.
 */
#include "integrations/google/drive/open_file.hpp"

#include "app/app_state.hpp"
#include "integrations/google/drive/access_token.hpp"
#include "integrations/google/drive/client.hpp"
#include "integrations/google/drive/status_commands.hpp"
#include "integrations/google/oauth.hpp"
#include "integrations/google/retry_middleware.hpp"
#include "integrations/google/token_lifetime.hpp"
#include "integrations/google/token_store.hpp"
#include "logging/log.hpp"

#include <cmath>

namespace quillbird::integrations::google::drive {
namespace {

nlohmann::ordered_json finite_or_null(std::optional<double> value)
{
    // Absent, NaN or infinite values become JSON null, so a progress message carries only finite
    // numbers.
    if (!value || !std::isfinite(*value)) {
        return nullptr;
    }
    return *value;
}

// Checks for a refresh token first, so a disconnected account never triggers a user-info fetch.
// "Not connected" and "other account" are separate messages. Store or fetch errors pass through
// unchanged.
boost::asio::awaitable<Result<void>> check_account(const app::AppHandle& app, const std::string& user_id)
{
    auto connected = has_refresh_token(app, kGoogleDrive.token_store_file);
    if (!connected) {
        co_return fail(std::move(connected.error()));
    }
    if (!*connected) {
        co_return fail(AppError::integration_message(std::string(kNotConnectedMessage)));
    }
    auto account = co_await connected_google_user_id(app);
    if (!account) {
        co_return fail(std::move(account.error()));
    }
    if (*account != user_id) {
        co_return fail(AppError::integration_message(std::string(kOtherAccountMessage)));
    }
    co_return Result<void>{};
}

boost::asio::awaitable<Result<FileMetadata>> fetch_file_metadata(const app::AppHandle& app,
                                                                 const api::HttpClient& client,
                                                                 const DriveOpenWithRequest& request)
{
    const auto token = co_await get_drive_access_token(app);
    if (!token) {
        co_return fail(token.error());
    }
    const std::string& api_base = app.endpoints.google_drive_api;
    // Captures token and request by reference, since both outlive the retry runner's call that
    // invokes it for each attempt.
    const std::function<Result<api::HttpRequest>()> build = [&]() -> Result<api::HttpRequest> {
        return build_drive_metadata_request(api_base, request.file_id, request.resource_key, *token);
    };
    auto response = co_await send_google_with_retry(app, kGoogleDrive, client, kDriveRetry, *token, build);
    if (!response) {
        co_return fail(std::move(response.error()));
    }
    // A broken body and an undecodable one both give the same user message; only their detail text
    // differs.
    if (response->body_error) {
        co_return fail(AppError::integration(std::string(kMetadataUnreadableMessage), response->body_error->text));
    }
    auto metadata = decode_file_metadata(response->body);
    if (!metadata) {
        co_return fail(AppError::integration(std::string(kMetadataUnreadableMessage), metadata.error()));
    }
    co_return std::move(*metadata);
}

}  // namespace

nlohmann::ordered_json to_json(const DownloadProgress& progress)
{
    return {{"downloaded", finite_or_null(progress.downloaded)}, {"total", finite_or_null(progress.total)}};
}

boost::asio::awaitable<Result<std::string>> connected_google_user_id(const app::AppHandle& app)
{
    auto stored = read_store_string(app, kGoogleDrive.token_store_file, kGoogleUserIdKey);
    if (!stored) {
        co_return fail(std::move(stored.error()));
    }
    // A stored id is returned with no network request.
    if (*stored) {
        co_return std::move(**stored);
    }
    const auto token = co_await get_valid_google_token(app, kGoogleDrive);
    if (!token) {
        co_return fail(token.error());
    }
    auto info = fetch_google_user_info(*app::clone_api_client(app), app.endpoints, *token);
    if (!info) {
        co_return fail(std::move(info.error()));
    }
    // A failure to store the id fails the whole call, even though the id is already known.
    if (auto saved = store_google_user_id(app, kGoogleDrive.token_store_file, info->sub); !saved) {
        co_return fail(std::move(saved.error()));
    }
    co_return std::move(info->sub);
}

boost::asio::awaitable<Result<fill::PdfInfo>> open_drive_file(const app::AppHandle& app,
                                                              const DriveOpenWithRequest& request,
                                                              const app::Channel& on_progress,
                                                              const DriveFileSettings& settings)
{
    // Cleared at the start, so a cancel left over from an earlier open does not end this one. A
    // cancel raised later, during the account or metadata steps, still stops the download.
    const auto cancel = app.state.drive_open_cancel();
    cancel->store(false);
    if (auto account = co_await check_account(app, request.user_id); !account) {
        co_return fail(std::move(account.error()));
    }
    const auto [handle, client] = app::clone_app_and_api_client(app);
    auto metadata = co_await fetch_file_metadata(handle, *client, request);
    if (!metadata) {
        co_return fail(std::move(metadata.error()));
    }
    auto place = download_place(settings, metadata->name);
    if (!place) {
        co_return fail(std::move(place.error()));
    }
    const auto token = co_await get_drive_access_token(handle);
    if (!token) {
        co_return fail(token.error());
    }
    // Named, not a temporary of the co_await: GCC 12 mishandles temporaries that live across a suspension.
    const MediaDownload download{
        .file_id = request.file_id,
        .resource_key = request.resource_key,
        .folder = std::move(place->folder),
        .file_name = std::move(place->file_name),
        .report =
            [&on_progress](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
                // Byte counts go out as doubles, and a missing total becomes null through to_json.
                on_progress.send(to_json(DownloadProgress{
                    .downloaded = static_cast<double>(downloaded),
                    .total = total ? std::optional(static_cast<double>(*total)) : std::nullopt,
                }));
            },
        .cancel = cancel,
        .stall_limit = settings.stall_limit,
    };
    auto saved = co_await download_drive_media(handle, *client, *token, download);
    // The flag is read before the result, so a cancel raised at any point of the download gives
    // kOpenCanceledMessage whatever the download returned.
    if (cancel->load()) {
        logging::info(kCommandsLogTarget, "drive open-with download canceled");
        co_return fail(AppError::integration_message(std::string(kOpenCanceledMessage)));
    }
    if (!saved) {
        co_return fail(std::move(saved.error()));
    }
    // "Open with" carries no Drive folder, so the current PDF is tied to none.
    auto info = accept_drive_pdf(handle, *saved, std::nullopt);
    if (info) {
        // Logged only when acceptance succeeds; either way the Result is returned to the caller as
        // it is.
        logging::info(kCommandsLogTarget, "pdf accepted source=drive-open-with");
    }
    co_return info;
}

}  // namespace quillbird::integrations::google::drive
