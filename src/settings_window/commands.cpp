/*
 * Builds this part's dispatcher entries: one command, open_settings_window, whose result goes back
 * through answer_result.
 */
#include "settings_window/secondary_window.hpp"

namespace quillbird::settings_window {

std::vector<app::Handler> commands()
{
    return {
        {"open_settings_window",
         [](const app::AppHandle& app, const app::Args&) {
             return app::answer_result(open_settings_window(app));
         }},
    };
}

}  // namespace quillbird::settings_window
