// The page's typed bindings, generated from the catalogue: one declaration per named type and one map of the
// commands with the keys the page sends and the value it receives.
#pragma once

#include "app/catalogue/command_catalogue.hpp"

#include <string>
#include <vector>

namespace quillbird::app::catalogue {

std::string typescript_bindings(const std::vector<CommandDescriptor>& commands, const NamedTypes& types);

}  // namespace quillbird::app::catalogue
