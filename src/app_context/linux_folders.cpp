/*
 * Finds the Linux per-user data folder and places the store and log folders inside it.
 */
#include "app_context/folders.hpp"

namespace quillbird::app_context {

std::optional<std::filesystem::path> xdg_data_home(const config::EnvReader& env)
{
    // An unset or relative XDG_DATA_HOME is ignored: "data" falls back to $HOME/.local/share.
    if (auto value = env("XDG_DATA_HOME"); value && std::filesystem::path(*value).is_absolute()) {
        return std::filesystem::path(*value);
    }
    if (auto home = env("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

std::optional<AppFolders> app_folders(std::string_view identifier, const config::EnvReader& env)
{
    const auto base = xdg_data_home(env);
    if (!base) {
        return std::nullopt;
    }
    // Logs sit inside the data folder: <base>/<identifier>/logs.
    const auto data_dir = *base / identifier;
    return AppFolders{.data_dir = data_dir, .log_dir = data_dir / "logs"};
}

}  // namespace quillbird::app_context
