/*
 * Creates a fill session and returns its id. create_session takes the token first and then picks a
 * mode from file_paths. With no files it builds a JSON body and sends it through send_with_retry.
 * With files it builds a multipart form of text parts and file parts that are streamed from disk,
 * and sends it once. Both modes read the id from the answer through session_id_from.
 */
#include "api/session_request.hpp"

#include "api/api_response.hpp"
#include "api/http_client.hpp"
#include "api/mime_type.hpp"
#include "api/service_client.hpp"
#include "app/app_state.hpp"
#include "auth/access_token.hpp"
#include "config/endpoints.hpp"

#include <fmt/format.h>

#include <filesystem>

namespace quillbird::api {
namespace {

constexpr std::chrono::seconds kSessionTimeout{60};

std::string sessions_url(const app::AppHandle& app)
{
    return fmt::format("{}/v1/sessions", app.endpoints.api_base);
}

// Returns the last path component. When that is empty, as for "/tmp/" or "", it returns the
// fallback instead.
std::string source_file_name(const std::string& path, std::string_view fallback)
{
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? std::string(fallback) : name;
}

// Used both when a file cannot be opened and when reading it fails mid-send. Only the file name
// appears, with "unknown" when there is none.
std::string source_read_message(const std::string& path)
{
    return fmt::format("Could not read source file: {}", source_file_name(path, "unknown"));
}

Result<std::string> session_id_from(const HttpResponse& response)
{
    auto created = parse_api_response<CreateSessionResponse>(response);
    if (!created) {
        return fail(std::move(created.error()));
    }
    return std::move(created->session_id);
}

boost::asio::awaitable<Result<std::string>> create_json_session(const app::AppHandle& app,
                                                                const std::string& token,
                                                                const SessionRequest& in)
{
    // The URL and JSON body are built once. Each attempt's request takes them again, so every
    // retry sends the same body.
    const std::string url = sessions_url(app);
    const BytesBody body = json_body(session_json(in));
    const RequestSite site{
        .build_request = [&]() -> Result<HttpRequest> {
            HttpRequest request;
            request.method = Method::Post;
            request.url = url;
            request.add_bearer_auth(token);
            request.body = body;
            request.timeouts = Timeouts::whole_exchange(kSessionTimeout);
            return request;
        },
        .transport_error =
            [](const HttpError& error) {
                return AppError::api("Could not start the fill session. Please try again.", error.text);
            },
        .status_error = [](HttpStatus status, std::string_view text) { return api_error_from_response(status, text); },
    };
    const auto client = app::clone_api_client(app);
    // Failures pass through as they are; only a 2xx answer reaches session_id_from.
    auto response = co_await send_with_retry(*client, kServiceRetry, site, app.sleeper);
    if (!response) {
        co_return fail(std::move(response.error()));
    }
    co_return session_id_from(*response);
}

Result<void> add_text_part(Multipart& form, std::string name, std::string value)
{
    if (auto added = form.add_text(std::move(name), std::move(value)); !added) {
        return fail(AppError::api("Something went wrong. Please try again.", added.error().text));
    }
    return {};
}

// Each source file is opened now and streamed from disk while the request is sent.
Result<void> add_source_file(Multipart& form, const std::string& path)
{
    // A file that cannot be opened fails the form before anything is sent, as an io error naming
    // just the file.
    auto file = FileSource::open(path);
    if (!file) {
        return fail(AppError::io(source_read_message(path), file.error()));
    }
    // Every file goes under the same part name "files", with a MIME type chosen from its path.
    auto added =
        form.add_file("files", std::move(*file), source_file_name(path, "file"), std::string(mime_type_for_path(path)));
    if (!added) {
        return fail(AppError::api("Something went wrong. Please try again.", added.error().text));
    }
    return {};
}

// Once a step fails, later parts are skipped and that first error is returned. Part order is
// formId, then textInfo, then one profileIds part per id, then the files. For example, profile_ids
// {"a","b"} gives two profileIds parts.
Result<Multipart> session_form(const SessionRequest& in)
{
    Multipart form;
    Result<void> step = add_text_part(form, "formId", in.form_id);
    // An empty text_info is left out, as in the JSON body.
    if (step && !in.text_info.empty()) {
        step = add_text_part(form, "textInfo", in.text_info);
    }
    for (const auto& id : in.profile_ids) {
        if (step) {
            step = add_text_part(form, "profileIds", id);
        }
    }
    for (const auto& path : in.file_paths) {
        if (step) {
            step = add_source_file(form, path);
        }
    }
    if (!step) {
        return fail(std::move(step.error()));
    }
    return form;
}

Result<std::string> create_multipart_session(const app::AppHandle& app,
                                             const std::string& token,
                                             const SessionRequest& in)
{
    auto form = session_form(in);
    if (!form) {
        return fail(std::move(form.error()));
    }
    HttpRequest request;
    request.method = Method::Post;
    request.url = sessions_url(app);
    request.add_bearer_auth(token);
    request.body = std::move(*form);
    request.timeouts = Timeouts::whole_exchange(kSessionTimeout);
    // Sent once, not retried. The files are read while sending, so a disk failure comes back as
    // body_read in the send error.
    auto outcome = app::clone_api_client(app)->send(std::move(request));
    // Checked before the generic branch, so a disk failure becomes an io error naming the file
    // rather than a connection message.
    if (!outcome && outcome.error().body_read) {
        const auto& failure = *outcome.error().body_read;
        return fail(AppError::io(source_read_message(failure.path.string()), failure.reason));
    }
    if (!outcome) {
        return fail(AppError::api("Could not start the fill session. Please check your internet connection.",
                                  outcome.error().text));
    }
    return session_id_from(*outcome);
}

}  // namespace

nlohmann::ordered_json session_json(const SessionRequest& request)
{
    nlohmann::ordered_json body;
    body["form_id"] = request.form_id;
    // An empty profile_ids is still written, as [].
    body["profile_ids"] = request.profile_ids;
    if (!request.text_info.empty()) {
        body["text_info"] = request.text_info;
    }
    return body;
}

boost::asio::awaitable<Result<std::string>> create_session(const app::AppHandle& app, const SessionRequest& request)
{
    // Without a token nothing is built or sent, and no file is opened.
    auto token = auth::get_valid_access_token(app);
    if (!token) {
        co_return fail(std::move(token.error()));
    }
    if (request.file_paths.empty()) {
        co_return co_await create_json_session(app, *token, request);
    }
    co_return create_multipart_session(app, *token, request);
}

}  // namespace quillbird::api
