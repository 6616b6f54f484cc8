/*
 * Turns the two Drive intake commands into dispatcher handlers. Each handler reads its arguments
 * from the caller's Args and answers a dispatch failure at once when one of them fails; otherwise
 * it awaits the intake routine and answers either the PdfInfo as JSON or the error. The settings
 * passed to drive_file_commands are captured by value in each lambda and handed on into every
 * call.
 */
#include "integrations/google/drive/file_commands.hpp"

#include "integrations/google/drive/open_file.hpp"

namespace quillbird::integrations::google::drive {
namespace {

// Shared by both commands: a failed Result becomes an error answer, and a PdfInfo becomes its
// fill::to_json form.
template <typename T>
app::Outcome answer_pdf_info(const Result<T>& info)
{
    if (!info) {
        return app::answer_error(info.error());
    }
    return app::answer(fill::to_json(*info));
}

// fileId and fileName are required strings and parentId goes through optional_string. The first
// argument that fails stops the parse, and its own failure is returned unchanged.
std::expected<DrivePickerParams, app::DispatchFailure> picker_selection_of(const app::Args& args)
{
    auto file_id = args.string("fileId");
    if (!file_id) {
        return std::unexpected(file_id.error());
    }
    auto file_name = args.string("fileName");
    if (!file_name) {
        return std::unexpected(file_name.error());
    }
    auto parent_id = args.optional_string("parentId");
    if (!parent_id) {
        return std::unexpected(parent_id.error());
    }
    return DrivePickerParams{
        .file_id = std::move(*file_id), .file_name = std::move(*file_name), .parent_id = std::move(*parent_id)};
}

// Same pattern for "Open with": fileId and userId are required, and resourceKey goes through
// optional_string.
std::expected<DriveOpenWithRequest, app::DispatchFailure> open_request_of(const app::Args& args)
{
    auto file_id = args.string("fileId");
    if (!file_id) {
        return std::unexpected(file_id.error());
    }
    auto user_id = args.string("userId");
    if (!user_id) {
        return std::unexpected(user_id.error());
    }
    auto resource_key = args.optional_string("resourceKey");
    if (!resource_key) {
        return std::unexpected(resource_key.error());
    }
    return DriveOpenWithRequest{
        .file_id = std::move(*file_id), .user_id = std::move(*user_id), .resource_key = std::move(*resource_key)};
}

// The settings are copied into each call's own frame, so a call outlives any table.
boost::asio::awaitable<app::Outcome> run_select_drive_pdf(const app::AppHandle& app,
                                                          const app::Args& args,
                                                          DriveFileSettings settings)
{
    const auto selection = picker_selection_of(args);
    if (!selection) {
        co_return app::answer_failure(selection.error());
    }
    // The picker path passes no channel, so select_drive_pdf downloads with no progress report and
    // no cancel flag.
    co_return answer_pdf_info(co_await select_drive_pdf(app, *selection, settings));
}

boost::asio::awaitable<app::Outcome> run_open_drive_file(const app::AppHandle& app,
                                                         const app::Args& args,
                                                         DriveFileSettings settings)
{
    const auto request = open_request_of(args);
    if (!request) {
        co_return app::answer_failure(request.error());
    }
    // The channel is looked up only after the request fields parse, so a bad field is answered
    // before onProgress is read. open_drive_file sends each progress message through it.
    const auto on_progress = args.channel("onProgress");
    if (!on_progress) {
        co_return app::answer_failure(on_progress.error());
    }
    co_return answer_pdf_info(co_await open_drive_file(app, *request, *on_progress, settings));
}

}  // namespace

// With default settings, the Downloads folder comes from find_downloads_folder and the stall limit
// is kMediaTimeout.
std::vector<app::Handler> drive_file_commands(DriveFileSettings settings)
{
    return {
        {"select_drive_pdf", app::WaitingBody([settings](const app::AppHandle& app, const app::Args& args) {
             return run_select_drive_pdf(app, args, settings);
         })},
        {"open_drive_file", app::WaitingBody([settings](const app::AppHandle& app, const app::Args& args) {
             return run_open_drive_file(app, args, settings);
         })},
    };
}

}  // namespace quillbird::integrations::google::drive
