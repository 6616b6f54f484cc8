// The table of the application's own commands, gathered from every feature's rows.
#pragma once

#include "app/dispatcher.hpp"

#include <vector>

namespace quillbird::app {

// Every feature's rows, in the order the command catalogue lists them.
std::vector<Command> all_commands();

// The shell's own rows: the fill guard, and the Drive "Open with" bookkeeping.
std::vector<Command> fill_guard_commands();
std::vector<Command> drive_open_slot_commands();

}  // namespace quillbird::app
