/*
 * Connects Google Drive through the OAuth flow and lets a later command cancel it. begin stores
 * the new connect's cancel sender in the slot and gives it a number, and the flow waits on the
 * matching receiver. end clears the slot only if no newer connect has replaced it, while cancel
 * takes the sender and fires it. Both commands answer state-not-managed when the handle has no
 * connect slot.
 */
#include "integrations/google/connect_commands.hpp"

#include "integrations/google/drive/status_commands.hpp"
#include "logging/log.hpp"

namespace quillbird::integrations::google {
namespace {

boost::asio::awaitable<app::Outcome> run_connect(const app::AppHandle& app, const app::Args&)
{
    if (!app.google_connect) {
        co_return app::answer_state_not_managed("state", "connect_google_drive");
    }
    const auto status = co_await connect_google_drive(app, *app.google_connect);
    if (!status) {
        co_return app::answer_error(status.error());
    }
    co_return app::answer(to_json(*status));
}

app::Outcome run_cancel(const app::AppHandle& app, const app::Args&)
{
    if (!app.google_connect) {
        return app::answer_state_not_managed("gdriveOauth", "cancel_google_drive_connect");
    }
    cancel_google_drive_connect(*app.google_connect);
    return app::answer_null();
}

}  // namespace

std::pair<browser_flow::OneShotReceiver<CancelSignal>, std::uint64_t> GoogleConnectSlot::begin()
{
    auto [sender, receiver] = browser_flow::make_one_shot<CancelSignal>();
    std::optional<browser_flow::OneShotSender<CancelSignal>> replaced;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        replaced = std::move(sender_);
        sender_.emplace(std::move(sender));
        // Ids count up from 1. After two begins the ids are 1 and 2, and a later end(1) leaves
        // sender 2 in place.
        id = ++id_;
    }
    // The replaced sender is dropped on return, outside the lock.
    return {std::move(receiver), id};
}

void GoogleConnectSlot::end(std::uint64_t id)
{
    // own is declared before the lock, so the taken sender is destroyed only after the lock has
    // been released.
    std::optional<browser_flow::OneShotSender<CancelSignal>> own;
    std::lock_guard lock(mutex_);
    if (id == id_) {
        own = std::move(sender_);
        sender_.reset();
    }
}

bool GoogleConnectSlot::cancel()
{
    std::optional<browser_flow::OneShotSender<CancelSignal>> taken;
    {
        std::lock_guard lock(mutex_);
        taken = std::move(sender_);
        sender_.reset();
    }
    // An empty slot means no connect was waiting, or one had already ended or been canceled.
    if (!taken) {
        return false;
    }
    (void)std::move(*taken).send(CancelSignal{});
    return true;
}

boost::asio::awaitable<Result<GoogleServiceStatus>> connect_google_drive(app::AppHandle app,
                                                                         GoogleConnectSlot& slot,
                                                                         ConnectLimits limits)
{
    logging::info(drive::kCommandsLogTarget, "google drive connect started");
    auto [cancel, id] = slot.begin();
    auto status = co_await run_google_oauth_flow(app, kGoogleDrive, std::move(cancel), limits);
    // end is given the id from begin, so a connect that was superseded does not clear the newer
    // connect's sender.
    slot.end(id);
    co_return status;
}

void cancel_google_drive_connect(GoogleConnectSlot& slot)
{
    if (slot.cancel()) {
        logging::info(drive::kCommandsLogTarget, "google drive connect canceled by user");
    }
}

std::vector<app::Handler> connect_commands()
{
    return {
        {"connect_google_drive", run_connect},
        {"cancel_google_drive_connect", run_cancel},
    };
}

}  // namespace quillbird::integrations::google
