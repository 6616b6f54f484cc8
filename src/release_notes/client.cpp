/*
 * Fetches the release notes of one version from the release host's tags API. fetch_release_notes
 * builds the tag URL and describes the request and its error mapping in an api::RequestSite, which
 * it hands to api::send_with_retry with kReleaseNotesRetry. A successful answer is decoded from
 * JSON into a GitHubRelease and converted to ReleaseNotes. Status failures are mapped by
 * release_notes_http_error, transport failures get a fixed connection message, and unreadable or
 * undecodable bodies share the parse message.
 */
#include "release_notes/client.hpp"

#include "api/path_segment.hpp"

#include <fmt/format.h>

namespace quillbird::release_notes {
namespace {

constexpr std::string_view kTransportText = "Could not fetch release notes. Please check your internet connection";
constexpr std::string_view kParseText = "Could not parse release notes";

// g++ 12 may destroy a temporary inside a co_await expression twice: the coroutine passes named values only.

api::HttpRequest release_request(const std::string& url, std::chrono::milliseconds timeout)
{
    api::HttpRequest request;
    request.method = api::Method::Get;
    request.url = url;
    request.add_header("Accept", "application/vnd.github+json");
    request.add_header("User-Agent", "quillbird-desktop");
    // The timeout bounds the whole exchange of a single attempt, body included; each retry gets
    // its own.
    request.timeouts = api::Timeouts::whole_exchange(timeout);
    return request;
}

std::string_view message_for(HttpStatus status)
{
    // 403 and 429 ask the user to wait and 500 to 599 ask for a retry. Any other status, for
    // example 418, falls through to the bare message.
    if (status == 403 || status == 429) {
        return "Could not fetch release notes. Please try again later";
    }
    if (status >= 500 && status <= 599) {
        return "Could not fetch release notes. Please try again";
    }
    return "Could not fetch release notes";
}

}  // namespace

std::string release_tag_url(std::string_view tags_api, std::string_view version)
{
    // The 'v' is added before encoding, so version '1.2.0' gives '{tags_api}/v1.2.0', and a '/' in
    // the version is encoded instead of starting a new segment.
    return fmt::format("{}/{}", tags_api, api::path_segment(fmt::format("v{}", version)));
}

AppError release_notes_http_error(HttpStatus status, std::string_view body)
{
    if (status == 404) {
        return AppError::api_message("Release notes are not available for this version");
    }
    // When the body decodes, its message field becomes the detail; any other body leaves the
    // detail empty, and the status is kept either way.
    const auto decoded = api::json::decode_body<GitHubError>(body);
    const std::string message = decoded ? decoded->message : std::string();
    return AppError::api_status(std::string(message_for(status)), status, message);
}

boost::asio::awaitable<Result<ReleaseNotes>> fetch_release_notes(const api::HttpClient& client,
                                                                 std::string_view tags_api,
                                                                 std::string_view version,
                                                                 api::Sleeper& sleeper,
                                                                 std::chrono::milliseconds attempt_timeout)
{
    const std::string url = release_tag_url(tags_api, version);
    // build_request captures url and attempt_timeout by reference. Both live in this coroutine's
    // frame, which outlasts send_with_retry because that call is awaited here.
    const api::RequestSite site{
        .build_request = [&]() -> Result<api::HttpRequest> { return release_request(url, attempt_timeout); },
        .transport_error =
            [](const api::HttpError& error) { return AppError::api(std::string(kTransportText), error.text); },
        .status_error = release_notes_http_error,
    };
    auto response = co_await api::send_with_retry(client, kReleaseNotesRetry, site, sleeper);
    if (!response) {
        co_return fail(std::move(response.error()));
    }
    // A body that could not be read and one that does not decode as a release both fail with the
    // same parse message.
    if (response->body_error) {
        co_return fail(AppError::api_message(std::string(kParseText)));
    }
    auto release = api::json::decode_body<GitHubRelease>(response->body);
    if (!release) {
        co_return fail(AppError::api_message(std::string(kParseText)));
    }
    co_return release_notes_from_github(std::move(*release));
}

}  // namespace quillbird::release_notes
