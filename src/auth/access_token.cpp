/*
 * Hands out the access token that service requests carry. It renews through refresh_tokens only
 * when the stored token has expired. Either way the token returned is read back from the store,
 * never taken from the renewal's reply.
 */
#include "auth/access_token.hpp"

#include "auth/token_client.hpp"
#include "auth/token_store.hpp"

namespace quillbird::auth {
namespace {

Result<std::string> read_access_token(const app::AppHandle& app)
{
    auto stored = read_stored_token(app, kAccessTokenKey);
    if (!stored) {
        return fail(stored.error());
    }
    // A store that reads fine but holds no token is reported as an expired session asking the user
    // to sign in again.
    if (!*stored) {
        return fail(AppError::auth_message("Session expired. Please sign in again."));
    }
    return std::move(**stored);
}

}  // namespace

Result<std::string> get_valid_access_token(const app::AppHandle& app)
{
    const auto unexpired = has_unexpired_access_token(app);
    if (!unexpired) {
        return fail(unexpired.error());
    }
    if (!*unexpired) {
        // A single renewal with no retry; its error is mapped to an AppError.
        if (const auto renewed = refresh_tokens(app); !renewed) {
            return fail(refresh_error_to_app_error(renewed.error()));
        }
    }
    return read_access_token(app);
}

Result<void> refresh_access_token(const app::AppHandle& app)
{
    // Unlike get_valid_access_token, this skips the expiry check and renews unconditionally.
    if (const auto renewed = refresh_tokens(app); !renewed) {
        return fail(refresh_error_to_app_error(renewed.error()));
    }
    return {};
}

}  // namespace quillbird::auth
