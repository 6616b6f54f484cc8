// The form-filling service's requests: the form upload, the account, the profiles, a session's status and its
// filled PDF. Each takes the sign-in token first and sends nothing without one.
#pragma once

#include "api/http_client.hpp"
#include "api/retry.hpp"
#include "api/types.hpp"
#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace quillbird::api {

// Every service call that retries uses these settings.
inline constexpr RetryConfig kServiceRetry{
    .max_retries = 3, .initial_delay = std::chrono::seconds(1), .max_delay = std::chrono::seconds(5)};

inline constexpr std::chrono::seconds kServiceRequestTimeout{30};
inline constexpr std::chrono::seconds kServiceUploadTimeout{60};
// The filled PDF may be large: its download is bounded by the wait for the answer's headers and by any
// stretch without progress, not by a deadline.
inline constexpr std::chrono::seconds kFilledPdfHeadersTimeout{120};
inline constexpr std::chrono::seconds kFilledPdfStallTimeout{30};

inline constexpr std::string_view kFilledPdfDownloadMessage = "Could not download the filled PDF. Please try again.";

// "{api_base}/v1/sessions/{id}" with the id percent-encoded as one path segment.
std::string session_url(std::string_view api_base, std::string_view session_id);

// Uploads a form's bytes as the one multipart part "files" (application/pdf), once, and gives its form id.
Result<std::string> upload_form(const app::AppHandle& app, std::string bytes, std::string_view file_name);

// The retried reads: awaited at once by their caller, whose arguments they use until they end.
boost::asio::awaitable<Result<AccountMe>> fetch_account_me(const app::AppHandle& app);
boost::asio::awaitable<Result<ProfilesResponse>> fetch_profiles(const app::AppHandle& app);
boost::asio::awaitable<Result<SessionStatus>> fetch_session_status(const app::AppHandle& app,
                                                                   std::string_view session_id);
// Hands the body of the 2xx answer to the sink as it arrives; a body that stops early is an api error.
boost::asio::awaitable<Result<void>> fetch_filled_pdf(const app::AppHandle& app,
                                                      std::string_view session_id,
                                                      BodySink& sink);

}  // namespace quillbird::api
