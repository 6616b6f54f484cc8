// The access token that service requests carry, renewed when it has expired.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <string>

namespace quillbird::auth {

// The stored access token while unexpired; otherwise renews once and returns the token then stored. Never
// retries, clears the sign-in or emits an event: a failed renewal is only reported.
Result<std::string> get_valid_access_token(const app::AppHandle& app);

// Renews the tokens on demand, even while the access token is still valid.
Result<void> refresh_access_token(const app::AppHandle& app);

}  // namespace quillbird::auth
