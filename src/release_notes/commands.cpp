/*
 * Serves the What's New commands on top of the release-notes store and client. get_release_notes
 * answers from the cache when it holds the exact version text; otherwise it fetches, caches and
 * returns the notes, and it fails as a whole if caching fails. check_whats_new compares the
 * recorded acknowledged version with the running one. When none is recorded, it uses the presence
 * of the settings file to tell an upgrade from a first installation. acknowledge_version records
 * the running version, and commands binds these to their command names with the package version.
 */
#include "release_notes/commands.hpp"

#include "app/app_state.hpp"
#include "app_context/app_context.hpp"
#include "config/endpoints.hpp"
#include "logging/log.hpp"
#include "release_notes/client.hpp"
#include "release_notes/store.hpp"
#include "settings/settings_store.hpp"
#include "store/json_store.hpp"

#include <filesystem>
#include <system_error>

namespace quillbird::release_notes {
namespace {

// g++ 12 may destroy a temporary inside a co_await expression twice: coroutines here pass named values only.

// Any kind of entry counts; a folder that cannot be looked into counts as holding none.
bool earlier_installation(const app::AppHandle& app)
{
    std::error_code error;
    // symlink_status does not follow a link, so a link counts even when its target is gone; a
    // lookup error counts as no earlier installation.
    const auto status = std::filesystem::symlink_status(app.stores.data_dir() / settings::kSettingsFile, error);
    return !error && std::filesystem::exists(status);
}

boost::asio::awaitable<app::Outcome> run_get_release_notes(const app::AppHandle& app, const app::Args& args)
{
    // A bad version argument is answered through answer_failure before the cache is opened.
    const auto version = args.string("version");
    if (!version) {
        co_return app::answer_failure(version.error());
    }
    const auto notes = co_await get_release_notes(app, *version);
    // Failures from the cache read, the fetch or the cache write all reach the caller through
    // answer_error.
    co_return notes ? app::answer(to_json(*notes)) : app::answer_error(notes.error());
}

}  // namespace

boost::asio::awaitable<Result<ReleaseNotes>> get_release_notes(const app::AppHandle& app, std::string_view version)
{
    // A store that cannot be opened fails the command instead of falling back to a fetch.
    auto cached = get_cached_release_notes(app, version);
    if (!cached) {
        co_return fail(std::move(cached.error()));
    }
    if (*cached) {
        // A cache hit neither contacts the host nor logs.
        co_return std::move(**cached);
    }
    // The cloned client is held in this frame, so it stays alive across the awaited fetch that
    // uses it.
    const auto client = app::clone_api_client(app);
    auto fetched = co_await fetch_release_notes(*client, app.endpoints.release_tags_api, version, app.sleeper);
    if (!fetched) {
        co_return fail(std::move(fetched.error()));
    }
    // Notes that were fetched but could not be saved are not returned: the caller sees the save
    // error, and the next call fetches again.
    if (auto stored = cache_release_notes(app, *fetched); !stored) {
        co_return fail(std::move(stored.error()));
    }
    logging::info(kCommandsLogTarget, "release notes fetched version={}", version);
    co_return std::move(*fetched);
}

std::string recorded_version_debug_form(const std::optional<std::string>& recorded)
{
    if (!recorded) {
        return "None";
    }
    // Dumping the string as JSON adds the quotes and escapes, and the replace handler turns
    // invalid UTF-8 into U+FFFD instead of throwing. For 1.2.0 the line shows Some("1.2.0").
    const std::string quoted = nlohmann::json(*recorded).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "Some(" + quoted + ")";
}

Result<bool> check_whats_new(const app::AppHandle& app, std::string_view running_version)
{
    const auto recorded = get_last_acknowledged_version(app);
    if (!recorded) {
        return fail(recorded.error());
    }
    logging::debug(kCommandsLogTarget,
                   "whats new check current={} last={}",
                   running_version,
                   recorded_version_debug_form(*recorded));
    // Any textual difference counts, whether the recorded version is older or newer; versions are
    // compared as text, not ordered.
    if (*recorded) {
        return **recorded != running_version;
    }
    // Nothing recorded: an earlier version that predates the record left its settings behind.
    if (earlier_installation(app)) {
        return true;
    }
    // On a first installation the running version is recorded, so the dialog stays closed now and
    // becomes due after the next version change. If that save fails, the whole check fails.
    if (auto saved = set_last_acknowledged_version(app, running_version); !saved) {
        return fail(saved.error());
    }
    return false;
}

Result<void> acknowledge_version(const app::AppHandle& app, std::string_view running_version)
{
    if (auto saved = set_last_acknowledged_version(app, running_version); !saved) {
        return saved;
    }
    logging::info(kCommandsLogTarget, "version acknowledged version={}", running_version);
    return {};
}

std::vector<app::Handler> commands()
{
    return {
        {"get_release_notes", run_get_release_notes},
        {"check_whats_new",
         [](const app::AppHandle& app, const app::Args&) {
             // Both handlers ignore their arguments and use the package version of the running
             // build.
             return app::answer_result(check_whats_new(app, app_context::package_version_text()));
         }},
        {"acknowledge_version",
         [](const app::AppHandle& app, const app::Args&) {
             return app::answer_result(acknowledge_version(app, app_context::package_version_text()));
         }},
    };
}

}  // namespace quillbird::release_notes
