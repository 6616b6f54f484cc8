// A Google service's connection status, read from its token store alone.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "integrations/google/service_config.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillbird::integrations::google {

struct GoogleServiceStatus
{
    bool connected = false;
    std::optional<std::string> email;

    bool operator==(const GoogleServiceStatus&) const = default;
};

// {"connected": ..., "email": ... or null}
nlohmann::ordered_json to_json(const GoogleServiceStatus& status);

// Connected while a non-empty refresh token is stored, with the stored e-mail if any. Looks at nothing else: a
// refresh token the provider no longer accepts shows as connected until a renewal or a request finds out.
Result<GoogleServiceStatus> read_service_status(const app::AppHandle& app, const GoogleServiceConfig& config);

}  // namespace quillbird::integrations::google
