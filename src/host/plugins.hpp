// The plugin commands the pages use: log, events, the app's version, dialogs, the opener, restart and the updater.
// Each call is judged against the window's permissions first.
#pragma once

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "app_context/app_context.hpp"
#include "ipc/event_hub.hpp"
#include "oauth/opener.hpp"
#include "updater/plugin.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quillbird::host {

// The services a PluginHost draws on. All but the restart callback are references, so each
// referenced service must outlive the host built from them.
struct PluginServices
{
    ipc::EventHub& events;
    app::Dialogs& dialogs;
    oauth::Opener& opener;
    const app_context::PackageInfo& package;
    // The host keeps its own copy of this function and calls it to ask for a restart.
    std::function<void()> request_restart;
    updater::UpdaterPlugin& updater;
};

class PluginHost
{
public:
    explicit PluginHost(PluginServices services);

    // Entry point for one plugin command from the window named by window_label. The answer goes
    // back through the responder, which is shared so that other paths can hold on to it.
    void handle(const std::string& key,
                const nlohmann::json& args,
                const std::string& window_label,
                std::shared_ptr<app::Responder> responder);

private:
    void handle_judged(const std::string& key,
                       const nlohmann::json& args,
                       const std::string& window_label,
                       const std::shared_ptr<app::Responder>& responder);
    // Gives its outcome as a return value, unlike the paths below that are handed a responder.
    app::Outcome run(const std::string& key, const app::Args& args, const std::string& window_label);
    // The later paths take the responder by value, so each can keep its own share after handle
    // returns.
    void ask_later(const app::Args& args, std::shared_ptr<app::Responder> responder);
    void message_later(const app::Args& args, std::shared_ptr<app::Responder> responder);
    void open_files_later(const app::Args& args, std::shared_ptr<app::Responder> responder);
    void open_url_when_reported(const app::Args& args, std::shared_ptr<app::Responder> responder);

    PluginServices services_;
};

}  // namespace quillbird::host
