/*
 * Runs the Drive picker as a browser flow on the shared DrivePickerFlowState. open_drive_picker
 * starts a flow, fetches a Drive access token, opens the picker page with the token and the flow's
 * state, and waits. handle_drive_picker_callback matches the page's deep-link answer to a pick by
 * its state, then delivers a file, fails the pick or cancels it. picker_error_to_app_error turns
 * every way a pick can end without a file into an AppError. The two commands answer "state not
 * managed" when no flow state exists.
 */
#include "integrations/google/drive/picker.hpp"

#include "api/http_client.hpp"
#include "config/endpoints.hpp"
#include "integrations/google/drive/access_token.hpp"
#include "integrations/google/drive/status_commands.hpp"
#include "integrations/google/drive/types.hpp"
#include "logging/log.hpp"
#include "oauth/opener.hpp"
#include "oauth/query_param.hpp"
#include "settings/window_settings.hpp"

#include <fmt/format.h>

namespace quillbird::integrations::google::drive {
namespace {

// The page's "picked" answer as a file, or the text that ends the pick instead. Ids come from a link anyone can
// craft, so only Drive's own id form passes.
std::expected<DrivePickerParams, std::string> picked_file(std::string_view link)
{
    auto file_id = oauth::query_param(link, "file_id");
    if (!file_id || !is_drive_id(*file_id)) {
        return std::unexpected(std::string("Google Drive returned no file. Please try again."));
    }
    auto file_name = oauth::query_param(link, "file_name");
    // Any non-empty name is accepted here; only its presence is checked.
    if (!file_name || file_name->empty()) {
        return std::unexpected(std::string("Google Drive returned no file name. Please try again."));
    }
    auto parent_id = oauth::query_param(link, "parent_id");
    // An empty parent_id means none (a file in the root). A non-empty one must be a Drive id, or
    // the pick ends with the same "no file" text as a bad file_id.
    if (parent_id && parent_id->empty()) {
        parent_id.reset();
    }
    if (parent_id && !is_drive_id(*parent_id)) {
        return std::unexpected(std::string("Google Drive returned no file. Please try again."));
    }
    return DrivePickerParams{std::move(*file_id), std::move(*file_name), std::move(parent_id)};
}

boost::asio::awaitable<app::Outcome> run_open_drive_picker(const app::AppHandle& app, const app::Args&)
{
    // Without the flow state, the command answers "state not managed" instead of dereferencing a
    // null pointer.
    if (!app.drive_picker) {
        co_return app::answer_state_not_managed("flowState", "open_drive_picker");
    }
    // The wait is not passed, so it defaults to browser_flow::kAnswerWait.
    const auto picked = co_await open_drive_picker(app, app.drive_picker);
    if (!picked) {
        co_return app::answer_error(picked.error());
    }
    co_return app::answer(to_json(*picked));
}

app::Outcome run_cancel_drive_picker(const app::AppHandle& app, const app::Args&)
{
    if (!app.drive_picker) {
        return app::answer_state_not_managed("flowState", "cancel_drive_picker");
    }
    cancel_drive_picker(*app.drive_picker);
    return app::answer_null();
}

}  // namespace

nlohmann::ordered_json to_json(const DrivePickerParams& params)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["fileId"] = params.file_id;
    out["fileName"] = params.file_name;
    // An absent parent is written as JSON null, not left out, so the key is always there.
    out["parentId"] = params.parent_id ? nlohmann::ordered_json(*params.parent_id) : nullptr;
    return out;
}

std::string build_drive_picker_url(std::string_view sign_in_base, std::string_view access_token, std::string_view state)
{
    const auto fragment = api::form_body({{"access_token", std::string(access_token)}, {"state", std::string(state)}});
    return fmt::format("{}/desktop/drive-picker#{}", sign_in_base, fragment.bytes);
}

AppError picker_error_to_app_error(const browser_flow::BrowserFlowError& error)
{
    using Kind = browser_flow::BrowserFlowError::Kind;
    // Failed has no fixed text. It falls out of the switch so the flow's own message is shown, for
    // example the page's error text or picked_file's reason.
    switch (error.kind) {
    case Kind::AlreadyOpen:
        return AppError::integration_message("Google Drive picker is already open.");
    case Kind::Canceled:
        return AppError::integration_message("Google Drive selection canceled.");
    case Kind::TimedOut:
        return AppError::integration_message("Google Drive picker timed out. Please try again.");
    case Kind::NotOpened:
        return AppError::io_message("Could not open your browser. Please try again.");
    case Kind::Failed:
        break;
    }
    return AppError::integration_message(error.message);
}

std::string picker_failed_message()
{
    return "Google Drive picker failed. Please try again.";
}

boost::asio::awaitable<Result<DrivePickerParams>> open_drive_picker(app::AppHandle app,
                                                                    std::shared_ptr<DrivePickerFlowState> flows,
                                                                    std::chrono::milliseconds wait)
{
    // begin_flow refuses a second pick while one is open, which maps to "already open". The guard
    // holds this pick's state until the coroutine returns.
    auto guard = browser_flow::begin_flow(flows);
    if (!guard) {
        co_return fail(picker_error_to_app_error(guard.error()));
    }
    // A cancel that arrives meanwhile stays in the channel and ends the wait below at once.
    const auto token = co_await get_drive_access_token(app);
    if (!token) {
        co_return fail(token.error());
    }
    const auto url = build_drive_picker_url(app.endpoints.sign_in_base, *token, guard->state());
    logging::info(kCommandsLogTarget, "drive picker opened");
    // Kept to the end: the window comes back on top after the answer was read, whatever it was.
    const auto suspension = settings::suspend_always_on_top(app);
    if (!suspension) {
        co_return fail(suspension.error());
    }
    // The opener's failure, however late, ends this pick's wait (and never a later one's).
    oauth::open_in_browser(app.opener, url, [flows, state = guard->state()](Result<void> opened) {
        // The lambda holds its own shared_ptr to the flow state and a copy of the state string, so
        // it can still run after this coroutine has returned.
        if (!opened) {
            flows->fail_opening(state);
        }
    });
    // Every error from the wait, whether canceled, timed out, not opened or failed, goes through
    // picker_error_to_app_error.
    const auto answer = co_await guard->wait(wait);
    if (!answer) {
        co_return fail(picker_error_to_app_error(answer.error()));
    }
    logging::info(kCommandsLogTarget, "drive picker picked filename={}", answer->file_name);
    co_return *answer;
}

void cancel_drive_picker(DrivePickerFlowState& flows)
{
    flows.cancel();
    logging::info(kCommandsLogTarget, "drive picker canceled by user");
}

void handle_drive_picker_callback(const app::AppHandle& app, const boost::urls::url_view& url)
{
    if (!app.drive_picker) {
        logging::warn(kPickerLogTarget, "drive picker deep link arrived with no pending flow");
        return;
    }
    const std::string_view link = url.buffer();
    // Without a state there is no pick to address, so the link is dropped.
    const auto state = oauth::query_param(link, "state");
    if (!state) {
        logging::warn(kPickerLogTarget, "drive picker callback missing state parameter");
        return;
    }
    logging::info(kPickerLogTarget, "drive picker deep link received");
    // A missing kind becomes "". That reaches the unknown-kind branch and leaves the pick waiting.
    const auto kind = oauth::query_param(link, "kind").value_or("");
    if (kind == "error") {
        // When the page sends no message, the fixed "picker failed" text is used.
        app.drive_picker->fail(*state, oauth::query_param(link, "message").value_or(picker_failed_message()));
    } else if (kind == "canceled") {
        logging::info(kPickerLogTarget, "drive picker canceled from browser");
        app.drive_picker->cancel_by_state(*state);
    } else if (kind == "picked") {
        auto file = picked_file(link);
        if (file) {
            app.drive_picker->deliver(*state, std::move(*file));
        } else {
            // A picked answer with unusable fields still ends the pick, with picked_file's text,
            // rather than leaving it waiting.
            app.drive_picker->fail(*state, std::move(file.error()));
        }
    } else {
        logging::warn(kPickerLogTarget, "drive picker unknown kind={}", kind);
    }
}

std::vector<app::Handler> picker_commands()
{
    return {
        {"open_drive_picker", run_open_drive_picker},
        {"cancel_drive_picker", run_cancel_drive_picker},
    };
}

}  // namespace quillbird::integrations::google::drive
