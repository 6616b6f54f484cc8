/*
 * Builds the dispatcher table of form-filling commands. Each runner reads and type-checks its
 * arguments, then calls the matching fill operation and turns its Result into an answer. An
 * argument error goes back through answer_failure before any operation runs, and an operation's
 * AppError goes back through answer_error or answer_result. Runners that wait on the service or
 * the opener are coroutines; the others answer at once.
 */
#include "fill/commands.hpp"

#include "fill/account.hpp"
#include "fill/current_pdf.hpp"
#include "fill/download.hpp"
#include "fill/local_files.hpp"
#include "fill/submit.hpp"

#include <fmt/format.h>

namespace quillbird::fill {
namespace {

using app::Args;
using app::Json;
using app::Outcome;

// A missing "source" keeps the argument reader's own failure. A non-string, or a name
// pdf_source_from_name does not know, becomes an invalid-argument failure naming the key.
std::expected<pdf_intake::PdfSource, app::DispatchFailure> source_argument(const Args& args)
{
    auto raw = args.value("source");
    if (!raw) {
        return std::unexpected(raw.error());
    }
    const nlohmann::json& value = *raw;
    if (!value.is_string()) {
        return std::unexpected(args.invalid("source", "invalid type: expected a string"));
    }
    const auto name = value.get<std::string>();
    const auto source = pdf_intake::pdf_source_from_name(name);
    if (!source) {
        // The rejected name is quoted in backticks ahead of the accepted names, so "pdf" reads
        // "unknown variant `pdf`, expected one of ...".
        return std::unexpected(args.invalid(
            "source",
            fmt::format("unknown variant `{}`, expected one of `drag-drop`, `file-picker`, `file-association`, "
                        "`single-instance`, `drive-open-with`",
                        name)));
    }
    return *source;
}

Outcome run_get_pdf_info(const app::AppHandle& app, const Args&)
{
    const auto info = get_pdf_info(app);
    if (!info) {
        return app::answer_error(info.error());
    }
    // No current PDF answers null rather than an error; a current path with no file name answers
    // the error.
    return app::answer(*info ? to_json(**info) : Json(nullptr));
}

Outcome run_set_pdf_path(const app::AppHandle& app, const Args& args)
{
    // Arguments are checked in order, path then source, so a call missing both reports path.
    const auto path = args.string("path");
    if (!path) {
        return app::answer_failure(path.error());
    }
    const auto source = source_argument(args);
    if (!source) {
        return app::answer_failure(source.error());
    }
    return app::answer_result(set_pdf_path(app, *path, *source));
}

boost::asio::awaitable<Outcome> run_submit_fill(const app::AppHandle& app, const Args& args)
{
    // Each argument is checked before the next is read, so only the first bad one is reported, and
    // nothing is sent until all three pass.
    auto text_info = args.string("textInfo");
    if (!text_info) {
        co_return app::answer_failure(text_info.error());
    }
    auto profile_ids = args.strings("profileIds");
    if (!profile_ids) {
        co_return app::answer_failure(profile_ids.error());
    }
    auto file_paths = args.strings("filePaths");
    if (!file_paths) {
        co_return app::answer_failure(file_paths.error());
    }
    const FillRequest request{.text_info = std::move(*text_info),
                              .profile_ids = std::move(*profile_ids),
                              .file_paths = std::move(*file_paths)};
    const auto submitted = co_await submit_fill(app, request);
    co_return app::answer_result(submitted);
}

boost::asio::awaitable<Outcome> run_check_status(const app::AppHandle& app, const Args& args)
{
    const auto session_id = args.string("sessionId");
    if (!session_id) {
        co_return app::answer_failure(session_id.error());
    }
    const auto status = co_await check_status(app, *session_id);
    // The status goes to the front end in the form api::to_json gives it; a failed poll answers
    // its AppError.
    co_return status ? app::answer(api::to_json(*status)) : app::answer_error(status.error());
}

boost::asio::awaitable<Outcome> run_download_filled(const app::AppHandle& app, const Args& args)
{
    const auto session_id = args.string("sessionId");
    if (!session_id) {
        co_return app::answer_failure(session_id.error());
    }
    const auto saved = co_await download_filled(app, *session_id);
    co_return app::answer_result(saved);
}

boost::asio::awaitable<Outcome> run_get_profiles(const app::AppHandle& app, const Args&)
{
    const auto profiles = co_await get_profiles(app);
    if (!profiles) {
        co_return app::answer_error(profiles.error());
    }
    // An empty profile list answers an empty JSON array, not null.
    Json list = Json::array();
    for (const auto& profile : *profiles) {
        list.push_back(to_json(profile));
    }
    co_return app::answer(std::move(list));
}

boost::asio::awaitable<Outcome> run_get_account_me(const app::AppHandle& app, const Args&)
{
    const auto account = co_await get_account_me(app);
    co_return account ? app::answer(api::to_json(*account)) : app::answer_error(account.error());
}

boost::asio::awaitable<Outcome> run_open_file(const app::AppHandle& app, const Args& args)
{
    const auto path = args.string("path");
    if (!path) {
        co_return app::answer_failure(path.error());
    }
    const auto opened = co_await open_file(app, *path);
    co_return app::answer_result(opened);
}

Outcome run_get_file_sizes(const app::AppHandle& app, const Args& args)
{
    const auto paths = args.strings("paths");
    if (!paths) {
        return app::answer_failure(paths.error());
    }
    Json sizes = Json::array();
    for (const auto& size : get_file_sizes(app, *paths)) {
        // There is one entry per path, in the same order, with null where no size came back, so
        // the front end can match sizes to its paths by index.
        sizes.push_back(size ? Json(*size) : Json(nullptr));
    }
    return app::answer(std::move(sizes));
}

}  // namespace

std::vector<app::Handler> commands()
{
    return {
        {"get_pdf_info", run_get_pdf_info},
        {"set_pdf_path", run_set_pdf_path},
        {"clear_pdf_path",
         [](const app::AppHandle& app, const Args&) {
             // Takes no arguments; clear_pdf_path returns success on every call, so this answer is
             // never an error.
             return app::answer_result(clear_pdf_path(app));
         }},
        {"get_profiles", run_get_profiles},
        {"submit_fill", run_submit_fill},
        {"check_status", run_check_status},
        {"download_filled", run_download_filled},
        {"get_account_me", run_get_account_me},
        {"open_file", run_open_file},
        {"get_file_sizes", run_get_file_sizes},
    };
}

}  // namespace quillbird::fill
