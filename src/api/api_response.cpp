/*
 * Turns a failed answer into an error, using the body's error_message when the body decodes as an
 * ErrorBody and a text chosen by status otherwise.
 */
#include "api/api_response.hpp"

#include "api/types.hpp"

#include <fmt/format.h>

namespace quillbird::api {

std::string_view api_status_message(HttpStatus status)
{
    switch (status) {
    case 402:
        return "No credits available. Please upgrade your plan to continue.";
    case 403:
        return "You don't have permission to perform this action.";
    case 404:
        return "The requested resource was not found.";
    case 429:
        return "The service is busy. Please try again in a moment.";
    default:
        break;
    }
    // Statuses without a case of their own land here; for example 503 takes the server text, while
    // 400 or 401 fall through to the generic one.
    if (status >= 500 && status <= 599) {
        return "The server encountered an error. Please try again.";
    }
    return "Something went wrong. Please try again.";
}

AppError api_error_from_response(HttpStatus status, std::string_view body)
{
    auto error_body = json::decode_body<ErrorBody>(body);
    // Once the body decodes, its error_message replaces the status text, even when that message is
    // empty.
    std::string message = error_body ? std::move(error_body->error_message) : std::string(api_status_message(status));
    if (status == 402) {
        return AppError::payment(std::move(message), fmt::format("HTTP {}", status_text(status)));
    }
    return AppError::api_status(std::move(message), status, "");
}

}  // namespace quillbird::api
