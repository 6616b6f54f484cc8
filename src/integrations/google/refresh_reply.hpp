// The token endpoint's reply to a renewal and the checks it must pass before it is stored.
#pragma once

#include "api/strict_json.hpp"
#include "error/app_error.hpp"
#include "integrations/google/service_config.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::integrations::google {

struct GoogleTokenResponse
{
    std::string access_token;
    std::uint64_t expires_in = 0;
    std::optional<std::string> refresh_token;
    std::string token_type;
    std::optional<std::string> scope;
};

// One JSON value; `access_token`, `expires_in` (an unsigned 64-bit integer) and `token_type` required,
// `refresh_token` and `scope` absent or null for none. A known key given twice fails; other keys are ignored.
api::json::Decoded<GoogleTokenResponse> decode_google_token_response(std::string_view body);

// The token type must be "bearer" in any letter case, and every scope of the service must have been granted.
Result<void> check_google_token_response(const GoogleTokenResponse& reply, const GoogleServiceConfig& config);

}  // namespace quillbird::integrations::google
