/*
 * Registers the Drive connection commands for status, disconnect and access token. Each one hands
 * off to a shared Google helper keyed by kGoogleDrive and turns its result into a dispatcher
 * answer.
 */
#include "integrations/google/drive/status_commands.hpp"

#include "integrations/google/drive/access_token.hpp"
#include "integrations/google/status.hpp"
#include "integrations/google/token_lifetime.hpp"
#include "logging/log.hpp"

namespace quillbird::integrations::google::drive {
namespace {

app::Outcome run_get_google_drive_status(const app::AppHandle& app, const app::Args&)
{
    // A failure to read the status is sent back as an error answer, not as a status object.
    const auto status = read_service_status(app, kGoogleDrive);
    if (!status) {
        return app::answer_error(status.error());
    }
    return app::answer(to_json(*status));
}

// Local only: the provider keeps the grant, and a connect waiting for its redirect goes on.
app::Outcome run_disconnect_google_drive(const app::AppHandle& app, const app::Args&)
{
    logging::info(kCommandsLogTarget, "google drive disconnected");
    // The log line is written before the tokens are cleared, so it appears even when clearing
    // fails.
    return app::answer_result(clear_service_tokens(kGoogleDrive, app));
}

boost::asio::awaitable<app::Outcome> run_get_google_drive_access_token(const app::AppHandle& app, const app::Args&)
{
    const auto token = co_await get_drive_access_token(app);
    // The token result, value or error, goes straight to answer_result.
    co_return app::answer_result(token);
}

}  // namespace

std::vector<app::Handler> status_commands()
{
    return {
        {"disconnect_google_drive", run_disconnect_google_drive},
        {"get_google_drive_status", run_get_google_drive_status},
        {"get_google_drive_access_token", run_get_google_drive_access_token},
    };
}

}  // namespace quillbird::integrations::google::drive
