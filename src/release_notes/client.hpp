// The notes of one version from the release host: the release looked up by its tag "v{version}".
#pragma once

#include "api/clock.hpp"
#include "api/http_client.hpp"
#include "api/retry.hpp"
#include "error/app_error.hpp"
#include "release_notes/types.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace quillbird::release_notes {

// At most three attempts.
inline constexpr api::RetryConfig kReleaseNotesRetry{
    .max_retries = 2, .initial_delay = std::chrono::seconds(1), .max_delay = std::chrono::seconds(5)};

// The whole exchange of one attempt, the answer's body included.
inline constexpr std::chrono::milliseconds kReleaseNotesAttemptTimeout = std::chrono::seconds(10);

// "{tags_api}/v{version}", the version percent-encoded so it stays one path segment.
std::string release_tag_url(std::string_view tags_api, std::string_view version);

// The error of a non-2xx answer: 404 says the version has no notes; 403, 429, 5xx and the rest keep the status.
AppError release_notes_http_error(HttpStatus status, std::string_view body);

// Awaited at once by the caller, whose arguments it uses until it ends.
boost::asio::awaitable<Result<ReleaseNotes>> fetch_release_notes(
    const api::HttpClient& client,
    std::string_view tags_api,
    std::string_view version,
    api::Sleeper& sleeper,
    std::chrono::milliseconds attempt_timeout = kReleaseNotesAttemptTimeout);

}  // namespace quillbird::release_notes
