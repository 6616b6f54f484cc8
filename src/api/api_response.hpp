// What the form-filling service's answers mean: failed answers become errors (with the service's own text
// when it sends one), 2xx answers are decoded strictly into their record.
#pragma once

#include "api/http_client.hpp"
#include "api/strict_json.hpp"
#include "api/types.hpp"
#include "error/app_error.hpp"

#include <string_view>

namespace quillbird::api {

inline constexpr std::string_view kUnexpectedFormatMessage = "Unexpected response format. Please try again.";

// The error for a non-2xx answer. 402 is a payment error without retryable status; every other status is
// an api error whose diagnostic is "HTTP {status text}" and whose retryable status is the status.
// The body never reaches the diagnostic.
AppError api_error_from_response(HttpStatus status, std::string_view body);

// The user text chosen by status when the body carries no error_message.
std::string_view api_status_message(HttpStatus status);

// A 2xx answer decoded into T, or the error for an unreadable body, an undecodable one, or a failed answer.
template <typename T>
Result<T> parse_api_response(const HttpResponse& response)
{
    if (!response.is_success()) {
        return fail(api_error_from_response(response.status, response.text()));
    }
    if (response.body_error) {
        return fail(AppError::api(std::string(kUnexpectedFormatMessage), response.body_error->text));
    }
    auto decoded = json::decode_body<T>(response.body);
    if (!decoded) {
        return fail(AppError::api(std::string(kUnexpectedFormatMessage), decoded.error()));
    }
    return std::move(*decoded);
}

}  // namespace quillbird::api
