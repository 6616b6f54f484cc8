// The web view side of commands, events and channels: one script message handler per window takes every
// message of its page; answers go back as data through the page's fixed receiver.
#pragma once

#include "app/dispatcher.hpp"
#include "host/app_window.hpp"
#include "ipc/event_hub.hpp"

#include <memory>
#include <string>

namespace quillbird::host {

class PluginHost;

class Bridge
{
public:
    Bridge(const app::Dispatcher& dispatcher, PluginHost& plugins, ipc::EventHub& channels);

    // Installs the page's bridge script and the message handler on a new window's web view, before it loads.
    void attach(AppWindow& window);

private:
    void on_message(AppWindow& window, const std::string& text);

    const app::Dispatcher& dispatcher_;
    PluginHost& plugins_;
    ipc::EventHub& channels_;
};

// Answers one page call; callable from any thread, delivered on the main thread, dropped if the window is gone.
class PageResponder : public app::Responder
{
public:
    PageResponder(std::string window_label, std::int64_t id, ipc::EventHub& channels);

    void resolve(const app::Json& value) override;
    void reject(const app::Json& reason) override;
    void send_channel(std::int64_t channel, const app::Json& message) override;

private:
    std::string window_label_;
    std::int64_t id_;
    ipc::EventHub& channels_;
};

// Sends a message to a window's page from any thread.
void post_to_page(const std::string& window_label, std::string message_json);

// The bridge script for a window: the label is put in as a JSON string literal, and the host's message cap.
std::string bridge_script_for(const std::string& window_label);

}  // namespace quillbird::host
