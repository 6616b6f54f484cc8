// Tells the operating system that links on the application's scheme open this executable.
#pragma once

#include "config/endpoints.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbird::url_scheme {

// Best effort: the outcome is not reported (a failed registration only means links open nothing new).
void register_url_scheme(std::string_view scheme,
                         std::string_view identifier,
                         const std::filesystem::path& executable,
                         const config::EnvReader& env = config::read_env);

// The desktop entry (Linux) that makes this executable the handler of the scheme.
std::string desktop_entry_text(std::string_view scheme, const std::filesystem::path& executable);

// This program's own executable file.
std::filesystem::path current_executable();

}  // namespace quillbird::url_scheme
