/*
 * Routes the page's updater commands to an Updater and answers each one through its Responder.
 * handle picks out its four command keys, checks the resource id where one is needed and passes
 * the work on. Check and download run as runtime tasks, install runs on a blocking thread, and
 * close answers at once. Failures are logged and rejected with the same text, and an install that
 * hands over to the installer then ends the application.
 */
#include "updater/plugin.hpp"

#include "logging/log.hpp"

namespace quillbird::updater {

namespace {

app::Json info_json(const UpdateInfo& info)
{
    const auto optional = [](const std::optional<std::string>& text) {
        // An absent date or body becomes JSON null rather than a missing key.
        return text ? app::Json(*text) : app::Json(nullptr);
    };
    return {
        {"rid", info.rid},
        {"currentVersion", info.current_version},
        {"version", info.version},
        {"date", optional(info.date)},
        {"body", optional(info.body)},
    };
}

// Refused and logged: the page never shows these texts.
void reject(app::Responder& responder, std::string_view command, const std::string& why)
{
    logging::warn(kLogTarget, "{}: {}", command, why);
    responder.reject(app::Json(why));
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(std::shared_ptr<Updater> updater,
                             app::Runtime& runtime,
                             std::function<void()> end_application)
    : updater_(std::move(updater))
    , runtime_(runtime)
    , end_application_(std::move(end_application))
{}

bool UpdaterPlugin::handle(std::string_view key,
                           const nlohmann::json& args,
                           const std::string& window_label,
                           std::shared_ptr<app::Responder> responder)
{
    // Any other key returns false and is left unhandled here.
    const bool ours = key == "plugin:updater|check" || key == "plugin:updater|download"
                      || key == "plugin:updater|install" || key == "plugin:resources|close";
    if (!ours) {
        return false;
    }
    // check takes no resource id, so it is dispatched before the arguments are examined.
    if (key == "plugin:updater|check") {
        check(window_label, std::move(responder));
        return true;
    }
    // Arguments that are not an object count as having no "rid".
    const auto rid = args.is_object() ? args.find("rid") : args.end();
    // Only a JSON integer passes: 3 does, while 3.0 and "3" are rejected.
    if (rid == args.end() || !rid->is_number_integer()) {
        responder->reject(app::Json(app::Args(key, args).invalid("rid", "expected an integer").text));
        return true;
    }
    const auto id = rid->get<std::int64_t>();
    if (key == "plugin:updater|download") {
        download(window_label, id, std::move(responder));
    } else if (key == "plugin:updater|install") {
        install(window_label, id, std::move(responder));
    } else if (updater_->close(window_label, id)) {
        responder->resolve(nullptr);
    } else {
        responder->reject(app::Json("resource id " + std::to_string(id) + " is invalid"));
    }
    return true;
}

void UpdaterPlugin::check(const std::string& window, std::shared_ptr<app::Responder> responder)
{
    // The task holds its own copies of the shared pointers, so the updater and the responder stay
    // alive until it finishes.
    runtime_.spawn([updater = updater_, window, responder] {
        const auto found = updater->check(window);
        if (!found) {
            reject(*responder, "check", found.error());
        } else {
            // A successful check without update info resolves to null.
            responder->resolve(*found ? info_json(**found) : app::Json(nullptr));
        }
    });
}

void UpdaterPlugin::download(const std::string& window, std::int64_t rid, std::shared_ptr<app::Responder> responder)
{
    runtime_.spawn([updater = updater_, window, rid, responder] {
        const auto downloaded = updater->download(window, rid);
        if (!downloaded) {
            reject(*responder, "download", downloaded.error());
        } else {
            responder->resolve(nullptr);
        }
    });
}

// The installer may wait on the user (an administrator's password): it holds a blocking thread, not a worker.
void UpdaterPlugin::install(const std::string& window, std::int64_t rid, std::shared_ptr<app::Responder> responder)
{
    runtime_.spawn_blocking([updater = updater_, window, rid, responder, end = end_application_] {
        const auto installed = updater->install(window, rid);
        if (!installed) {
            reject(*responder, "install", installed.error());
            return;
        }
        // Resolved before ending, so the page gets its answer first; a Completed install leaves
        // the application running.
        responder->resolve(nullptr);
        if (*installed == InstallOutcome::HandedOver) {
            end();
        }
    });
}

}  // namespace quillbird::updater
