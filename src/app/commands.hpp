// The table of the application's own commands, gathered from every feature's rows.
#pragma once

#include "app/catalogue/command_catalogue.hpp"
#include "app/dispatcher.hpp"

#include <vector>

namespace quillbird::app {

// Every feature's handler, in no particular order.
std::vector<Handler> all_handlers();

// The dispatcher's table: one row per catalogue entry, in its order and of its kind, with the handler of that
// name. An entry without a handler, or a handler without an entry, is left out (a wiring fault the tests catch).
std::vector<Command> commands_from(const std::vector<catalogue::CommandDescriptor>& catalogue,
                                   std::vector<Handler> handlers);

// The table of these handlers alone, with the program's catalogue.
std::vector<Command> commands_from(std::vector<Handler> handlers);

// The table built from the program's own catalogue and handlers.
std::vector<Command> all_commands();

// The shell's own rows: the fill guard, and the Drive "Open with" bookkeeping.
std::vector<Handler> fill_guard_commands();
std::vector<Handler> drive_open_slot_commands();

}  // namespace quillbird::app
