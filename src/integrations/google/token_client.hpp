// Google's token endpoint: the request form shared by the code exchange of a connect and the renewal, the strict
// reading of its reply, and the checks a reply must pass before anything is stored.
#pragma once

#include "api/http_client.hpp"
#include "api/strict_json.hpp"
#include "config/endpoints.hpp"
#include "error/app_error.hpp"
#include "integrations/google/service.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbird::integrations::google {

// Google's token and user-info endpoints must not hold a connect or a renewal forever.
inline constexpr std::chrono::seconds kGoogleRequestTimeout{30};

struct GoogleTokenResponse
{
    std::string access_token;
    std::uint64_t expires_in = 0;  // seconds
    std::optional<std::string> refresh_token;
    std::string token_type;
    std::optional<std::string> scope;  // granted scopes, separated by white space

    bool operator==(const GoogleTokenResponse&) const = default;
};

// One JSON object; unknown keys ignored; a repeated known key, a missing required one, a wrong type, or an
// `expires_in` that is negative, fractional or above 2^64 - 1 fails.
api::json::Decoded<GoogleTokenResponse> decode_google_token_response(std::string_view body);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// A form POST of the pairs, in order, to the token endpoint, bounded by `timeout`.
api::HttpRequest google_token_request(const config::Endpoints& endpoints,
                                      const FormPairs& form,
                                      std::chrono::milliseconds timeout = kGoogleRequestTimeout);

// Trades an authorization code for tokens (nothing stored). Integration errors: "Could not connect to Google.
// Please check your internet connection." with the transport's text for no answer; "Connection failed. Please
// try again." for a status outside 200-299, a body cut off or not a token reply.
Result<GoogleTokenResponse> exchange_google_code(const api::HttpClient& client,
                                                 const config::Endpoints& endpoints,
                                                 std::string_view code,
                                                 std::string_view code_verifier,
                                                 std::string_view redirect_uri,
                                                 std::chrono::milliseconds timeout = kGoogleRequestTimeout);

// A bearer token (any letter case) that was granted every scope the service requires.
Result<void> check_google_token_response(const GoogleTokenResponse& reply, const GoogleServiceConfig& config);

}  // namespace quillbird::integrations::google
