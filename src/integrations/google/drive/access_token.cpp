/*
 * Gives the Drive commands their access token by awaiting get_valid_google_token for the Drive
 * service and passing its value or error straight through.
 */
#include "integrations/google/drive/access_token.hpp"

#include "integrations/google/token_lifetime.hpp"

namespace quillbird::integrations::google::drive {

boost::asio::awaitable<Result<std::string>> get_drive_access_token(const app::AppHandle& app)
{
    co_return co_await get_valid_google_token(app, kGoogleDrive);
}

}  // namespace quillbird::integrations::google::drive
