/*
 * Sends the form-filling service's requests after taking a sign-in token. Each read fills a
 * ServiceGet and goes through send_service_get, which wraps it in a RequestSite and hands that to
 * send_with_retry with kServiceRetry and the app's sleeper. fetch_record then parses the 2xx
 * response into the wanted record, while fetch_filled_pdf streams the body to a sink and checks
 * only that it arrived whole. upload_form skips the retry runner and sends its multipart request
 * once.
 */
#include "api/service_client.hpp"

#include "api/api_response.hpp"
#include "api/http_client.hpp"
#include "api/path_segment.hpp"
#include "app/app_state.hpp"
#include "auth/access_token.hpp"
#include "config/endpoints.hpp"

#include <fmt/format.h>

namespace quillbird::api {
namespace {

// g++ 12 may destroy a temporary inside a co_await expression twice: coroutines here pass named values only.

// A GET of the service through the retry runner.
struct ServiceGet
{
    std::string url;
    std::string_view accept;  // empty: no Accept header of our own
    Timeouts timeouts;
    // The user-facing text of the api error built when an attempt gets no answer; the transport
    // error's own text becomes its detail.
    std::string_view transport_text;
    BodySink* sink = nullptr;  // takes a 2xx body instead of the response
};

// The token is taken once, before the first attempt, and every retry reuses it. The lambdas
// capture token and get by reference; both live until the awaited run ends, because this coroutine
// awaits send_with_retry before it returns.
boost::asio::awaitable<Result<HttpResponse>> send_service_get(const app::AppHandle& app, const ServiceGet& get)
{
    auto token = auth::get_valid_access_token(app);
    if (!token) {
        co_return fail(std::move(token.error()));
    }
    const RequestSite site{
        .build_request = [&]() -> Result<HttpRequest> {
            HttpRequest request;
            request.method = Method::Get;
            request.url = get.url;
            request.add_bearer_auth(*token);
            // The account and profile reads pass an empty accept and so send no Accept header of
            // their own.
            if (!get.accept.empty()) {
                request.add_header("Accept", std::string(get.accept));
            }
            request.timeouts = get.timeouts;
            request.sink = get.sink;
            return request;
        },
        .transport_error =
            [&](const HttpError& error) { return AppError::api(std::string(get.transport_text), error.text); },
        .status_error = [](HttpStatus status, std::string_view body) { return api_error_from_response(status, body); },
    };
    const auto client = app::clone_api_client(app);
    // kServiceRetry allows up to four attempts; the base pauses double from 1 s and stay under the
    // 5 s cap (1 s, 2 s, 4 s), each stretched by jitter.
    co_return co_await send_with_retry(*client, kServiceRetry, site, app.sleeper);
}

template <typename T>
boost::asio::awaitable<Result<T>> fetch_record(const app::AppHandle& app, const ServiceGet& get)
{
    // Any failure (no token, no answer, a non-2xx status, or the retries running out) passes
    // through unchanged; only a 2xx response reaches the parser.
    auto response = co_await send_service_get(app, get);
    if (!response) {
        co_return fail(std::move(response.error()));
    }
    co_return parse_api_response<T>(*response);
}

// The file's bytes move into the form. If the part cannot be added, the caller gets a generic api
// error, with the part's error text as detail.
Result<HttpRequest> upload_request(const app::AppHandle& app,
                                   std::string_view token,
                                   std::string bytes,
                                   std::string_view file_name)
{
    Multipart form;
    if (auto added = form.add_bytes("files", std::move(bytes), file_name, "application/pdf"); !added) {
        return fail(AppError::api("Something went wrong. Please try again.", added.error().text));
    }
    HttpRequest request;
    request.method = Method::Post;
    request.url = fmt::format("{}/v1/forms/upload", app.endpoints.api_base);
    request.add_bearer_auth(token);
    request.body = std::move(form);
    // Uploads get 60 s for the whole exchange, twice the 30 s given to the service reads.
    request.timeouts = Timeouts::whole_exchange(kServiceUploadTimeout);
    return request;
}

}  // namespace

std::string session_url(std::string_view api_base, std::string_view session_id)
{
    return fmt::format("{}/v1/sessions/{}", api_base, path_segment(session_id));
}

// Runs synchronously and sends once. Only a send that gets no answer takes the connection message.
// Every answer, whatever its status, goes to parse_api_response.
Result<std::string> upload_form(const app::AppHandle& app, std::string bytes, std::string_view file_name)
{
    auto token = auth::get_valid_access_token(app);
    if (!token) {
        return fail(std::move(token.error()));
    }
    auto request = upload_request(app, *token, std::move(bytes), file_name);
    if (!request) {
        return fail(std::move(request.error()));
    }
    auto outcome = app::clone_api_client(app)->send(std::move(*request));
    if (!outcome) {
        return fail(AppError::api("Could not upload the PDF. Please check your internet connection and try again.",
                                  outcome.error().text));
    }
    auto uploaded = parse_api_response<UploadFormResponse>(*outcome);
    if (!uploaded) {
        return fail(std::move(uploaded.error()));
    }
    return std::move(uploaded->form_id);
}

boost::asio::awaitable<Result<AccountMe>> fetch_account_me(const app::AppHandle& app)
{
    const ServiceGet get{.url = fmt::format("{}/v1/account/me", app.endpoints.api_base),
                         .accept = {},
                         .timeouts = Timeouts::whole_exchange(kServiceRequestTimeout),
                         .transport_text = "Could not load your account info. Please check your internet connection."};
    co_return co_await fetch_record<AccountMe>(app, get);
}

boost::asio::awaitable<Result<ProfilesResponse>> fetch_profiles(const app::AppHandle& app)
{
    // Asks only for the first page of at most 100 active profiles.
    const ServiceGet get{.url = fmt::format("{}/v1/profiles?page=1&size=100&status=Active", app.endpoints.api_base),
                         .accept = {},
                         .timeouts = Timeouts::whole_exchange(kServiceRequestTimeout),
                         .transport_text = "Could not load your profiles. Please check your internet connection."};
    co_return co_await fetch_record<ProfilesResponse>(app, get);
}

boost::asio::awaitable<Result<SessionStatus>> fetch_session_status(const app::AppHandle& app,
                                                                   std::string_view session_id)
{
    const ServiceGet get{.url = session_url(app.endpoints.api_base, session_id),
                         .accept = "application/json",
                         .timeouts = Timeouts::whole_exchange(kServiceRequestTimeout),
                         .transport_text = "Could not check the fill status. Please try again."};
    co_return co_await fetch_record<SessionStatus>(app, get);
}

boost::asio::awaitable<Result<void>> fetch_filled_pdf(const app::AppHandle& app,
                                                      std::string_view session_id,
                                                      BodySink& sink)
{
    // Same URL as fetch_session_status. Only the Accept header, the timeouts and the sink differ.
    const ServiceGet get{.url = session_url(app.endpoints.api_base, session_id),
                         .accept = "application/pdf",
                         .timeouts = Timeouts::long_transfer(kFilledPdfHeadersTimeout, kFilledPdfStallTimeout),
                         .transport_text = kFilledPdfDownloadMessage,
                         .sink = &sink};
    // Awaited directly rather than through fetch_record: the body has gone to the sink, so there
    // is nothing to parse.
    auto response = co_await send_service_get(app, get);
    if (!response) {
        co_return fail(std::move(response.error()));
    }
    // The runner returns a 2xx answer even when its body broke off mid-transfer. That case is
    // caught here and reported with the same message as a failed download.
    if (response->body_error) {
        co_return fail(AppError::api(std::string(kFilledPdfDownloadMessage), response->body_error->text));
    }
    co_return Result<void>{};
}

}  // namespace quillbird::api
