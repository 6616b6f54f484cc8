// A Google service's connection status, read from its token store alone.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "integrations/google/service.hpp"

namespace quillbird::integrations::google {

// Connected while a non-empty refresh token is stored, with the stored e-mail if any. Looks at nothing else: a
// refresh token the provider no longer accepts shows as connected until a renewal or a request finds out.
Result<GoogleServiceStatus> read_service_status(const app::AppHandle& app, const GoogleServiceConfig& config);

}  // namespace quillbird::integrations::google
