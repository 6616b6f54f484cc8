// The page's updater commands and the resource close, answered from the updater:
//   "plugin:updater|check"     {}        -> null, or {rid, currentVersion, version, date, body}
//   "plugin:updater|download"  {rid}     -> null once the verified installer is held ("onEvent" is ignored)
//   "plugin:updater|install"   {rid}     -> null when the installation came back complete
//   "plugin:resources|close"   {rid}     -> null; the update is forgotten
// Failures reject with a plain text. Network and installer work runs off the calling thread.
#pragma once

#include "app/dispatcher.hpp"
#include "app/runtime.hpp"
#include "updater/updater.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillbird::updater {

class UpdaterPlugin
{
public:
    // `end_application` is called when an installer took over and needs the application gone.
    UpdaterPlugin(std::shared_ptr<Updater> updater, app::Runtime& runtime, std::function<void()> end_application);

    // True when `key` is one of this plugin's commands (and the call is then answered).
    bool handle(std::string_view key,
                const nlohmann::json& args,
                const std::string& window_label,
                std::shared_ptr<app::Responder> responder);

private:
    void check(const std::string& window, std::shared_ptr<app::Responder> responder);
    void download(const std::string& window, std::int64_t rid, std::shared_ptr<app::Responder> responder);
    void install(const std::string& window, std::int64_t rid, std::shared_ptr<app::Responder> responder);

    std::shared_ptr<Updater> updater_;
    app::Runtime& runtime_;
    std::function<void()> end_application_;
};

}  // namespace quillbird::updater
