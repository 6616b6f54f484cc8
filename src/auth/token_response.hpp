// Strict decoding of the token endpoint's reply.
#pragma once

#include "api/strict_json.hpp"
#include "auth/token_types.hpp"

#include <string_view>

namespace quillbird::auth {

// One JSON value with the four fields `access_token`, `expires_in`, `refresh_token` and `token_type`, all
// required; a known key given twice, a value of another type, or an `expires_in` that is not an unsigned 64-bit
// integer fails. Other keys are ignored. The failure's text is internal and never logged.
api::json::Decoded<TokenResponse> decode_token_response(std::string_view body);

// True for "bearer" in any ASCII case, and nothing else.
bool is_bearer(std::string_view token_type);

}  // namespace quillbird::auth
