// Events and channels towards the pages: listeners registered by each window's page, and ordered channel
// messages. Safe to call from any thread; delivery happens on the main thread.
#pragma once

#include "app/app_handle.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace quillbird::ipc {

// Sends one JSON message to the page of the window with this label (dropped when the window is gone).
using PageDelivery = std::function<void(const std::string& window_label, std::string message_json)>;

class EventHub : public app::EventSink
{
public:
    explicit EventHub(PageDelivery deliver);

    // Registers a listener whose events travel over the page's channel; returns the event id.
    std::int64_t listen(const std::string& window_label, const std::string& event, std::int64_t channel);
    void unlisten(const std::string& window_label, std::int64_t event_id);
    // A window closed or its page reloaded: its listeners and channels go.
    void forget_window(const std::string& window_label);

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
    // To the listeners of one window only.
    void emit_to(std::string_view window_label, std::string_view event, const nlohmann::ordered_json& payload);

    // One message on a channel of a window's page; messages of a channel keep their order.
    void send_channel(const std::string& window_label, std::int64_t channel, const nlohmann::ordered_json& message);

private:
    void deliver_event(std::string_view window_label, std::string_view event, const nlohmann::ordered_json& payload);

    struct Listener
    {
        std::string window_label;
        std::string event;
        std::int64_t id;
        std::int64_t channel;
    };

    PageDelivery deliver_;
    std::mutex mutex_;
    std::int64_t next_id_ = 1;
    std::vector<Listener> listeners_;
    std::map<std::pair<std::string, std::int64_t>, std::uint64_t> next_index_;
};

}  // namespace quillbird::ipc
