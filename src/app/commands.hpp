// The table of the application's own commands, gathered from every feature's rows.
#pragma once

#include "app/dispatcher.hpp"

#include <vector>

namespace quillbird::app {

std::vector<Command> all_commands();

// The shell's own rows: the fill guard and the Drive "Open with" bookkeeping.
std::vector<Command> shell_commands();

}  // namespace quillbird::app
