#include "app_context/folders.hpp"

namespace quillbird::app_context {

// Roaming data for the stores, local data for the logs.
std::optional<AppFolders> app_folders(std::string_view identifier, const config::EnvReader& env)
{
    const auto roaming = env("APPDATA");
    const auto local = env("LOCALAPPDATA");
    if (!roaming || !local) {
        return std::nullopt;
    }
    return AppFolders{
        .data_dir = std::filesystem::path(*roaming) / identifier,
        .log_dir = std::filesystem::path(*local) / identifier / "logs",
    };
}

}  // namespace quillbird::app_context
