// The per-user folders named by the application identifier.
#pragma once

#include "config/endpoints.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillbird::app_context {

struct AppFolders
{
    std::filesystem::path data_dir;  // store files
    std::filesystem::path log_dir;   // app.log and its rotated siblings
};

// Nothing when the user's home cannot be determined. One implementation per OS.
std::optional<AppFolders> app_folders(std::string_view identifier, const config::EnvReader& env = config::read_env);

// Linux: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; nothing without a home.
std::optional<std::filesystem::path> xdg_data_home(const config::EnvReader& env);

}  // namespace quillbird::app_context
