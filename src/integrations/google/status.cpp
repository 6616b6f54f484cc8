/*
 * Derives a connection status from the token store alone: the refresh-token check decides whether
 * it is connected, and only then is the stored e-mail read.
 */
#include "integrations/google/status.hpp"

#include "integrations/google/token_store.hpp"

namespace quillbird::integrations::google {

Result<GoogleServiceStatus> read_service_status(const app::AppHandle& app, const GoogleServiceConfig& config)
{
    const auto connected = has_refresh_token(app, config.token_store_file);
    if (!connected) {
        return fail(connected.error());
    }
    // Not connected gives the default status, connected false with no e-mail, and the store is
    // read no further.
    if (!*connected) {
        return GoogleServiceStatus{};
    }
    auto email = read_store_string(app, config.token_store_file, kGoogleEmailKey);
    if (!email) {
        return fail(std::move(email.error()));
    }
    return GoogleServiceStatus{.connected = true, .email = std::move(*email)};
}

}  // namespace quillbird::integrations::google
