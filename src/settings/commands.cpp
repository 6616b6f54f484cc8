/*
 * Wires the settings functions into dispatcher commands. Each command loads the stored settings,
 * may patch and save them, applies them to the windows, and answers either the full settings or an
 * error. update_settings saves before it applies, so a window failure leaves the new values
 * stored.
 */
#include "settings/commands.hpp"

#include "settings/settings_store.hpp"
#include "settings/window_settings.hpp"

namespace quillbird::settings {
namespace {

app::Outcome answer_settings(const Result<Settings>& result)
{
    // A failed load, save or apply is answered as an error rather than as settings.
    if (!result) {
        return app::answer_error(result.error());
    }
    return app::answer(to_json(*result));
}

app::Outcome run_update_settings(const app::AppHandle& app, const app::Args& args)
{
    const auto raw = args.value("patch");
    if (!raw) {
        // A missing `patch` argument is answered with the argument reader's own failure.
        return app::answer_failure(raw.error());
    }
    const auto patch = settings_patch_from_json(*raw);
    if (!patch) {
        // A malformed patch is reported against `patch` with the decoder's text, and nothing is
        // loaded or saved.
        return app::answer_failure(args.invalid("patch", patch.error()));
    }
    return answer_settings(update_settings(app, *patch));
}

}  // namespace

Result<Settings> get_settings(const app::AppHandle& app)
{
    return load_settings(app);
}

Result<Settings> update_settings(const app::AppHandle& app, const SettingsPatch& patch)
{
    // Loading first lets the patch's absent fields keep their stored values. An undecodable stored
    // value loads as the defaults, so the patch then lands on the defaults.
    const auto loaded = load_settings(app);
    if (!loaded) {
        return loaded;
    }
    const auto updated = patched(*loaded, patch);
    if (auto saved = save_settings(app, updated); !saved) {
        return fail(saved.error());
    }
    if (auto applied = apply_settings_to_windows(updated, app.windows); !applied) {
        return fail(applied.error());
    }
    // The answer is the value just saved, not a fresh read of the file.
    return updated;
}

Result<Settings> apply_settings(const app::AppHandle& app)
{
    const auto loaded = load_settings(app);
    if (!loaded) {
        return loaded;
    }
    if (auto applied = apply_settings_to_windows(*loaded, app.windows); !applied) {
        return fail(applied.error());
    }
    return loaded;
}

std::vector<app::Handler> commands()
{
    return {
        {"get_settings",
         [](const app::AppHandle& app, const app::Args&) {
             return answer_settings(get_settings(app));
         }},
        {"update_settings", run_update_settings},
        {"apply_settings",
         [](const app::AppHandle& app, const app::Args&) {
             return answer_settings(apply_settings(app));
         }},
    };
}

}  // namespace quillbird::settings
