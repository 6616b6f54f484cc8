/*
 * Builds a Windows command line whose splitting gives back the given arguments, and the argument
 * list for the passive installer.
 */
#include "updater/windows_command_line.hpp"

namespace quillbird::updater {

std::string quote_windows_argument(std::string_view argument)
{
    // An empty argument must still be quoted, as "", or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string windows_command_line(std::span<const std::string> arguments)
{
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += quote_windows_argument(argument);
    }
    return line;
}

std::vector<std::string> passive_installer_command(std::string installer, std::span<const std::string> app_arguments)
{
    std::vector<std::string> command = {std::move(installer), "/P", "/R", "/UPDATE", "/ARGS"};
    command.insert(command.end(), app_arguments.begin(), app_arguments.end());
    return command;
}

}  // namespace quillbird::updater
