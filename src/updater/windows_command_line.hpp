// Windows passes a program one command-line string that the program splits again (CommandLineToArgvW and the C
// runtime's rules). Pure string code, so it is tested on every platform.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::updater {

// One argument, quoted so that it splits back into exactly itself: untouched when it has no space, tab, line
// break or quote (and is not empty); otherwise in quotes, with each quote escaped and the backslashes before a
// quote (or before the closing quote) doubled.
std::string quote_windows_argument(std::string_view argument);

// The arguments, each quoted, joined by single spaces.
std::string windows_command_line(std::span<const std::string> arguments);

// The installer in passive mode: the installer, "/P", "/R", "/UPDATE", "/ARGS", then the application's arguments.
std::vector<std::string> passive_installer_command(std::string installer, std::span<const std::string> app_arguments);

}  // namespace quillbird::updater
