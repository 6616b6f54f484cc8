// The machine-readable description of every command: what the page sends, what it gets back, and the command's
// documentation. The dispatcher's table takes its order and its sync or async kind from here, and the page's
// typed bindings are generated from it.
#pragma once

#include "app/catalogue/type_description.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace quillbird::app::catalogue {

struct Argument
{
    std::string_view name;  // snake_case; the page sends it under its camelCase form
    TypeDesc type;
};

struct CommandDescriptor
{
    std::string_view name;
    bool is_async;
    // Only what the page supplies, in parameter order; the handle and managed states are injected.
    std::vector<Argument> arguments;
    // Result<T, AppError>; none for a command declared without an answer.
    std::optional<TypeDesc> result;
    // One comment line per line, each beginning with one blank; no trailing line feed.
    std::string_view doc;
    std::optional<std::string_view> deprecation;
};

// The 35 commands in catalogue order. Registers every type they refer to in `types`; no I/O, no logging.
std::vector<CommandDescriptor> collect_command_types(NamedTypes& types);

}  // namespace quillbird::app::catalogue
