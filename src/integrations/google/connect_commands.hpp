// The Google Drive connect commands, and the slot through which a cancel (or a newer connect) reaches the
// connect that is waiting for the browser.
#pragma once

#include "app/dispatcher.hpp"
#include "browser_flow/one_shot.hpp"
#include "integrations/google/oauth.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillbird::integrations::google {

// Holds the cancel sender of the newest connect. Safe from any thread; the lock is held for one update.
class GoogleConnectSlot
{
public:
    // Puts a new connect's sender in, dropping the one there, which ends that earlier connect as canceled.
    std::pair<browser_flow::OneShotReceiver<CancelSignal>, std::uint64_t> begin();
    // Empties the slot only while it still holds the sender of connect `id`.
    void end(std::uint64_t id);
    // Fires and removes the sender; false when no connect was waiting.
    bool cancel();

private:
    std::mutex mutex_;
    std::optional<browser_flow::OneShotSender<CancelSignal>> sender_;
    std::uint64_t id_ = 0;
};

boost::asio::awaitable<Result<GoogleServiceStatus>> connect_google_drive(app::AppHandle app,
                                                                         GoogleConnectSlot& slot,
                                                                         ConnectLimits limits = {});

// Ends a waiting connect ("google drive connect canceled by user" when there was one).
void cancel_google_drive_connect(GoogleConnectSlot& slot);

// connect_google_drive (async) and cancel_google_drive_connect (sync); neither takes an argument from the call.
std::vector<app::Handler> connect_commands();

}  // namespace quillbird::integrations::google
