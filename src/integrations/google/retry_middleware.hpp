// Sends Google API requests through the retry runner with the Drive error texts, and notices revoked access: a
// final answer of 401 clears the service's tokens and tells every window, while they are still the ones it sent.
#pragma once

#include "api/http_client.hpp"
#include "api/retry.hpp"
#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "integrations/google/service.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quillbird::integrations::google {

// Every Drive request: at most three attempts.
inline constexpr api::RetryConfig kDriveRetry{
    .max_retries = 2, .initial_delay = std::chrono::seconds(1), .max_delay = std::chrono::seconds(5)};

// True when the text holds "HTTP 401" anywhere, case-sensitive.
bool contains_http_401(std::string_view text);

// The error of a request whose own local file failed while it was sent: the disk's fault, not the network's.
using LocalReadError = std::function<AppError(const api::BodyReadFailure&)>;

// Builds and sends the request once per attempt; answers the first 2xx response with its body unread. No answer:
// "Could not connect to {name}. Please check your internet connection."; a non-2xx answer: the service status
// error naming the service. A final 401 runs invalidate_revoked_tokens with `access_token`, the token every attempt
// carries, before the error is returned. A request that streams a local file passes `local_read_error`, so a
// failing disk is not reported as a lost connection.
boost::asio::awaitable<Result<api::HttpResponse>> send_google_with_retry(
    const app::AppHandle& app,
    const GoogleServiceConfig& config,
    const api::HttpClient& client,
    const api::RetryConfig& retry,
    const std::string& access_token,
    std::function<Result<api::HttpRequest>()> build_request,
    LocalReadError local_read_error = nullptr);

}  // namespace quillbird::integrations::google
