/*
 * Uploads a local file to Drive. upload_to_drive picks the target folder, builds the display name
 * and metadata, and fetches a token. It then hands send_google_with_retry a builder that makes a
 * new multipart request for each attempt. The command handler reads localPath and folderId from
 * the call's arguments.
 */
#include "integrations/google/drive/upload.hpp"

#include "app/app_state.hpp"
#include "config/endpoints.hpp"
#include "integrations/google/drive/access_token.hpp"
#include "integrations/google/drive/status_commands.hpp"
#include "integrations/google/retry_middleware.hpp"
#include "integrations/google/service.hpp"
#include "logging/log.hpp"
#include "oauth/utf8.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <filesystem>

namespace quillbird::integrations::google::drive {
namespace {

// The name Drive shows, as the path's own component: none when the path ends in a root, a drive prefix or "..";
// a trailing separator or "." does not count as a component.
std::optional<std::string> last_component(std::filesystem::path path)
{
    // Walks back from the end of the path. For "/docs/a.pdf/", the empty filename is skipped and
    // "a.pdf" is returned. For "/docs/.", the result is "docs". For "/" there is no relative path,
    // so there is no name.
    while (path.has_relative_path()) {
        const auto name = path.filename();
        // ".." gives no name rather than the name of a folder further up.
        if (name == "..") {
            return std::nullopt;
        }
        if (!name.empty() && name != ".") {
            return name.string();
        }
        path = path.parent_path();
    }
    return std::nullopt;
}

bool is_utf8(std::string_view text)
{
    // The text counts as UTF-8 only when utf8_lossy gives it back unchanged.
    return oauth::utf8_lossy(text) == text;
}

Result<api::Multipart> upload_form(const std::string& local_path,
                                   std::string_view metadata_json,
                                   std::string_view upload_name)
{
    // The file is opened first, so an unreadable file fails before any part is added, with the io
    // text kUploadReadFailure.
    auto file = api::FileSource::open(local_path);
    if (!file) {
        return fail(AppError::io(std::string(kUploadReadFailure), file.error()));
    }
    api::Multipart form;
    // A failure to add a part becomes an integration error, with the part's error text as the
    // detail.
    if (auto added = form.add_text("metadata", std::string(metadata_json), "application/json"); !added) {
        return fail(AppError::integration("Could not prepare the upload metadata.", added.error().text));
    }
    if (auto added = form.add_file("file", std::move(*file), upload_name, "application/pdf"); !added) {
        return fail(AppError::integration("Could not prepare the upload body.", added.error().text));
    }
    return form;
}

// Passed to send_google_with_retry, so a body-read failure during sending gives the same io text
// as a file that cannot be opened.
AppError upload_read_error(const api::BodyReadFailure& failure)
{
    return AppError::io(std::string(kUploadReadFailure), failure.reason);
}

boost::asio::awaitable<app::Outcome> run_upload_to_drive(const app::AppHandle& app, const app::Args& args)
{
    // If either argument cannot be read, the command answers with that failure before any upload
    // starts.
    const auto local_path = args.string("localPath");
    if (!local_path) {
        co_return app::answer_failure(local_path.error());
    }
    const auto folder_id = args.optional_string("folderId");
    if (!folder_id) {
        co_return app::answer_failure(folder_id.error());
    }
    co_return app::answer_result(co_await upload_to_drive(app, *local_path, *folder_id));
}

}  // namespace

std::string upload_name(std::string_view local_path)
{
    const auto name = last_component(std::filesystem::path(std::string(local_path)));
    // For example, "/tmp/out/" gives "out". A path with no usable component, or with a name that
    // is not UTF-8, gives "filled.pdf".
    return name && is_utf8(*name) ? *name : std::string(kFallbackUploadName);
}

std::optional<std::string> upload_folder(const std::optional<std::string>& folder_id, const app::AppState& state)
{
    // A given folder wins even when it is empty. Otherwise the current Drive origin is used, which
    // may be none, and then the metadata gets no "parents".
    return folder_id ? folder_id : state.current_drive_origin();
}

std::string upload_metadata_json(std::string_view name, const std::optional<std::string>& folder)
{
    nlohmann::ordered_json metadata;
    metadata["name"] = name;
    if (folder) {
        metadata["parents"] = nlohmann::ordered_json::array({*folder});
    }
    // The dump is compact (-1), and the replace handler substitutes invalid UTF-8 instead of
    // throwing. The folder id, unlike the name, has not been checked for UTF-8.
    return metadata.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<api::HttpRequest> build_drive_upload_request(const std::string& local_path,
                                                    std::string_view metadata_json,
                                                    std::string_view upload_name,
                                                    std::string_view upload_url,
                                                    std::string_view access_token)
{
    auto form = upload_form(local_path, metadata_json, upload_name);
    if (!form) {
        return fail(std::move(form.error()));
    }
    api::HttpRequest request;
    request.method = api::Method::Post;
    request.url = std::string(upload_url);
    request.add_bearer_auth(access_token);
    request.body = std::move(*form);
    // The same 120 s is used for both limits.
    request.timeouts = api::Timeouts::long_transfer(kUploadTimeout, kUploadTimeout);
    return request;
}

boost::asio::awaitable<Result<void>> upload_to_drive(const app::AppHandle& app,
                                                     const std::string& local_path,
                                                     const std::optional<std::string>& folder_id)
{
    // The handle and client are kept in `cloned` for the whole coroutine, so the references to
    // them stay valid across the awaits.
    const auto cloned = app::clone_app_and_api_client(app);
    const app::AppHandle& handle = cloned.first;
    const api::HttpClient& client = *cloned.second;
    // The folder, name and metadata are worked out once, before the token is fetched, and are
    // shared by every attempt.
    const auto folder = upload_folder(folder_id, handle.state);
    logging::info(kCommandsLogTarget, "uploading to google drive");
    const std::string name = upload_name(local_path);
    const std::string metadata = upload_metadata_json(name, folder);
    const auto token = co_await get_drive_access_token(handle);
    if (!token) {
        co_return fail(token.error());
    }
    const std::string url = fmt::format("{}/files?uploadType=multipart", handle.endpoints.google_drive_upload);
    // The builder captures by reference. This is valid because every captured local outlives the
    // awaited send.
    const auto build = [&]() {
        return build_drive_upload_request(local_path, metadata, name, url, *token);
    };
    const auto sent =
        co_await send_google_with_retry(handle, kGoogleDrive, client, kDriveRetry, *token, build, upload_read_error);
    if (!sent) {
        co_return fail(sent.error());
    }
    logging::info(kCommandsLogTarget, "upload to google drive completed");
    // Only the send's success is checked; Drive's response body is not read.
    co_return Result<void>{};
}

std::vector<app::Handler> upload_commands()
{
    return {{"upload_to_drive", run_upload_to_drive}};
}

}  // namespace quillbird::integrations::google::drive
