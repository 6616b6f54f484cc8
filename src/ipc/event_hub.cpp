/*
 * Keeps, under one mutex, the listeners each window's page registered and a per-window,
 * per-channel counter of message indices. An event is matched to its listeners under the lock.
 * Each match is then sent as a channel message carrying the event name, the listener id and the
 * payload. send_channel numbers each message and passes the encoded text to the PageDelivery
 * callback. forget_window drops both a window's listeners and its channel counters, so a reloaded
 * page starts again from index 0.
 */
#include "ipc/event_hub.hpp"

#include "ipc/messages.hpp"

#include <algorithm>

namespace quillbird::ipc {

EventHub::EventHub(PageDelivery deliver)
    : deliver_(std::move(deliver))
{}

std::int64_t EventHub::listen(const std::string& window_label, const std::string& event, std::int64_t channel)
{
    std::lock_guard lock(mutex_);
    // Ids start at 1 and are not reused while the hub lives.
    const std::int64_t id = next_id_++;
    listeners_.push_back({window_label, event, id, channel});
    return id;
}

void EventHub::unlisten(const std::string& window_label, std::int64_t event_id)
{
    std::lock_guard lock(mutex_);
    // Both the window and the id must match, so a page cannot remove another window's listener.
    std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label && l.id == event_id; });
}

void EventHub::forget_window(const std::string& window_label)
{
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label; });
    std::erase_if(next_index_, [&](const auto& entry) { return entry.first.first == window_label; });
}

void EventHub::emit(std::string_view event, const nlohmann::ordered_json& payload)
{
    deliver_event({}, event, payload);
}

void EventHub::emit_to(std::string_view window_label, std::string_view event, const nlohmann::ordered_json& payload)
{
    deliver_event(window_label, event, payload);
}

// An empty label reaches every window.
void EventHub::deliver_event(std::string_view window_label,
                             std::string_view event,
                             const nlohmann::ordered_json& payload)
{
    std::vector<Listener> targets;
    {
        std::lock_guard lock(mutex_);
        // Targets are copied and the lock released before sending, because send_channel locks the
        // same non-recursive std::mutex.
        std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(targets), [&](const Listener& l) {
            return l.event == event && (window_label.empty() || l.window_label == window_label);
        });
    }
    for (const auto& listener : targets) {
        send_channel(listener.window_label,
                     listener.channel,
                     {{"event", listener.event}, {"id", listener.id}, {"payload", payload}});
    }
}

void EventHub::send_channel(const std::string& window_label,
                            std::int64_t channel,
                            const nlohmann::ordered_json& message)
{
    // The index is taken and the message queued under one lock, so indices reach the page in order.
    std::lock_guard lock(mutex_);
    const std::uint64_t index = next_index_[{window_label, channel}]++;
    // deliver_ runs while the lock is held, so it must not call back into the hub.
    deliver_(window_label, encode_channel_message(channel, index, message));
}

}  // namespace quillbird::ipc
