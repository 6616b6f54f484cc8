/*
 * Builds the dispatcher's command table by joining every feature's handler rows into one list,
 * then matching them by name against the command catalogue, which sets the order and whether each
 * command is sync or async. The shell's own rows set the fill flag and read or cancel the pending
 * Drive open. The overload without a catalogue collects one from the program, filling a local
 * NamedTypes it then throws away.
 */
#include "app/commands.hpp"

#include "app/app_state.hpp"
#include "app/fill_guard.hpp"
#include "auth/commands.hpp"
#include "fill/commands.hpp"
#include "integrations/google/connect_commands.hpp"
#include "integrations/google/drive/file_commands.hpp"
#include "integrations/google/drive/picker.hpp"
#include "integrations/google/drive/status_commands.hpp"
#include "integrations/google/drive/upload.hpp"
#include "release_notes/commands.hpp"
#include "settings/commands.hpp"
#include "settings_window/secondary_window.hpp"

#include <algorithm>
#include <iterator>

namespace quillbird::app {

namespace {

void append(std::vector<Handler>& table, std::vector<Handler> rows)
{
    // The rows' handlers are moved in, not copied, so `rows` is left with moved-from entries.
    table.insert(table.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

}  // namespace

std::vector<Handler> fill_guard_commands()
{
    return {
        {"set_fill_active",
         [](const AppHandle& app, const Args& args) -> Outcome {
             // A missing or non-boolean "active" key answers the Args failure text and leaves the
             // guard unchanged.
             const auto active = args.boolean("active");
             if (!active) {
                 return answer_failure(active.error());
             }
             set_fill_active(app.fill_guard, *active);
             return answer_null();
         }},
    };
}

std::vector<Handler> drive_open_slot_commands()
{
    return {
        {"cancel_drive_open",
         [](const AppHandle& app, const Args&) -> Outcome {
             cancel_drive_open(app.state);
             return answer_null();
         }},
        {"take_pending_drive_open",
         [](const AppHandle& app, const Args&) -> Outcome {
             // With nothing pending the page gets JSON null; otherwise it gets the Drive open as
             // to_json renders it.
             const auto pending = take_pending_drive_open(app.state);
             return answer(pending ? integrations::google::drive::to_json(*pending) : Json(nullptr));
         }},
    };
}

std::vector<Handler> all_handlers()
{
    std::vector<Handler> table;
    append(table, auth::commands());
    append(table, fill::commands());
    append(table, settings::commands());
    append(table, fill_guard_commands());
    append(table, integrations::google::connect_commands());
    append(table, integrations::google::drive::status_commands());
    append(table, integrations::google::drive::picker_commands());
    append(table, integrations::google::drive::drive_file_commands());
    append(table, drive_open_slot_commands());
    append(table, integrations::google::drive::upload_commands());
    append(table, settings_window::commands());
    append(table, release_notes::commands());
    return table;
}

std::vector<Command> commands_from(const std::vector<catalogue::CommandDescriptor>& catalogue,
                                   std::vector<Handler> handlers)
{
    std::vector<Command> table;
    table.reserve(catalogue.size());
    for (const auto& descriptor : catalogue) {
        // Linear search, once per descriptor; if two handlers share a name, the first one found is
        // used.
        const auto handler = std::ranges::find(handlers, descriptor.name, &Handler::name);
        if (handler == handlers.end()) {
            // A catalogue entry with no handler is dropped without a message, and a handler the
            // catalogue never names never reaches the table.
            continue;
        }
        table.push_back({.name = std::string(descriptor.name),
                         .mode = descriptor.is_async ? Mode::Async : Mode::Sync,
                         .body = std::move(handler->body)});
    }
    return table;
}

std::vector<Command> commands_from(std::vector<Handler> handlers)
{
    // Only the descriptors matter for dispatch; the collected types are discarded with `types`.
    catalogue::NamedTypes types;
    return commands_from(catalogue::collect_command_types(types), std::move(handlers));
}

std::vector<Command> all_commands()
{
    return commands_from(all_handlers());
}

}  // namespace quillbird::app
