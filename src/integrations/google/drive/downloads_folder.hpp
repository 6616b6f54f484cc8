// The user's Downloads folder, where files taken from Drive are saved. One implementation per OS.
#pragma once

#include "config/endpoints.hpp"

#include <filesystem>
#include <functional>
#include <optional>

namespace quillbird::integrations::google::drive {

// The folder as the desktop names it, when it exists; nothing otherwise.
// Linux: XDG_DOWNLOAD_DIR of "user-dirs.dirs" in $XDG_CONFIG_HOME (else ~/.config) as xdg-user-dirs writes it
// ("$HOME/..." or an absolute path in double quotes; the last line counts), else ~/Downloads.
// Windows: the Downloads known folder; the environment is not read.
std::optional<std::filesystem::path> find_downloads_folder(const config::EnvReader& env = config::read_env);

// How the Drive commands find it; tests give a folder of their own.
using DownloadsFolderLookup = std::function<std::optional<std::filesystem::path>()>;

}  // namespace quillbird::integrations::google::drive
