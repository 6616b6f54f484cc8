/*
 * Sends Google API requests through the generic retry runner, giving it the per-attempt request
 * builder and turning a failed transport or a non-2xx status into a user-facing integration error
 * that names the service. Once the runner has its final result, an integration error whose
 * diagnostic mentions "HTTP 401" counts as revoked access. The store is then invalidated against
 * the access token that every attempt carried, and only after that is the error returned.
 */
#include "integrations/google/retry_middleware.hpp"

#include "integrations/google/token_lifetime.hpp"

#include <fmt/format.h>

namespace quillbird::integrations::google {
namespace {

// Only integration errors that carry a diagnostic are checked, and the check searches that text,
// so a 401 is seen only when the diagnostic spells it "HTTP 401".
bool reports_revoked_access(const AppError& error)
{
    return error.kind() == ErrorKind::Integration && error.diagnostic() && contains_http_401(*error.diagnostic());
}

}  // namespace

bool contains_http_401(std::string_view text)
{
    return text.find("HTTP 401") != std::string_view::npos;
}

boost::asio::awaitable<Result<api::HttpResponse>> send_google_with_retry(
    const app::AppHandle& app,
    const GoogleServiceConfig& config,
    const api::HttpClient& client,
    const api::RetryConfig& retry,
    const std::string& access_token,
    std::function<Result<api::HttpRequest>()> build_request,
    LocalReadError local_read_error)
{
    const api::RequestSite site{
        .build_request = std::move(build_request),
        .transport_error =
            [&config, &local_read_error](const api::HttpError& error) {
                // A failed read of the request's own body goes to the caller's handler when one
                // was given; without a handler it falls through to the connection message.
                if (error.body_read && local_read_error) {
                    return local_read_error(*error.body_read);
                }
                auto message =
                    fmt::format("Could not connect to {}. Please check your internet connection.", config.name);
                // A cancel, not a lost connection: the caller that stopped it knows why, so no error is logged.
                if (error.stopped_by_receiver) {
                    return AppError::integration_message(std::move(message));
                }
                return AppError::integration(std::move(message), error.text);
            },
        .status_error = [&config](HttpStatus status,
                                  std::string_view) { return service_status_error(status, config.name); },
    };
    auto result = co_await api::send_with_retry(client, retry, site, app.sleeper);
    // This runs only on the runner's final failure, so a 401 that a later attempt got past clears
    // nothing.
    if (!result && reports_revoked_access(result.error())) {
        invalidate_revoked_tokens(app, config.token_store_file, config.name, access_token);
    }
    co_return result;
}

}  // namespace quillbird::integrations::google
