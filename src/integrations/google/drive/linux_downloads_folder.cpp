/*
 * Finds the Linux Downloads folder. It reads HOME through the injected env reader and parses
 * user-dirs.dirs from the config home, taking the last readable XDG_DOWNLOAD_DIR line. That path
 * is used only when it is an existing directory; otherwise ~/Downloads is used when it is one.
 * Filesystem errors count as "not a folder" and a missing config file reads as empty text, so a
 * failed lookup ends in nullopt.
 */
#include "integrations/google/drive/downloads_folder.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace quillbird::integrations::google::drive {
namespace {

constexpr std::string_view kDownloadKey = "XDG_DOWNLOAD_DIR=";
constexpr std::string_view kHomePrefix = "$HOME";

// Takes only a value that opens with a double quote, and returns the text up to the next unescaped
// quote; a backslash makes the following character literal. Example: "$HOME/My \"Dl\"" gives
// $HOME/My "Dl". Text after the closing quote is ignored, and with no closing quote the result is
// nullopt.
std::optional<std::string> unquoted(std::string_view value)
{
    if (value.size() < 2 || value.front() != '"') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            return out;
        }
        if (c == '\\' && i + 1 < value.size()) {
            ++i;
        }
        out += value[i];
    }
    return std::nullopt;
}

// "$HOME" alone gives home, "$HOME/Dl" gives home/Dl, and "$HOMEX" gives nullopt. relative_path
// drops the leading '/', because home / "/Dl" would give "/Dl" and lose home. Any other value
// counts only when it is absolute.
std::optional<std::filesystem::path> expanded(const std::string& value, const std::filesystem::path& home)
{
    if (value.starts_with(kHomePrefix)) {
        const std::string_view rest = std::string_view(value).substr(kHomePrefix.size());
        if (!rest.empty() && rest.front() != '/') {
            return std::nullopt;
        }
        return home / std::filesystem::path(rest).relative_path();
    }
    if (!value.starts_with('/')) {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

bool is_folder(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload turns permission or lookup errors into false instead of an
    // exception.
    return std::filesystem::is_directory(path, error);
}

std::optional<std::filesystem::path> config_home(const config::EnvReader& env, const std::filesystem::path& home)
{
    // An unset or relative XDG_CONFIG_HOME falls back to home/.config, so this always yields a
    // path.
    if (auto value = env("XDG_CONFIG_HOME"); value && std::filesystem::path(*value).is_absolute()) {
        return std::filesystem::path(*value);
    }
    return home / ".config";
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The last XDG_DOWNLOAD_DIR assignment that can be read.
std::optional<std::filesystem::path> xdg_download_dir(std::string_view user_dirs, const std::filesystem::path& home)
{
    std::optional<std::filesystem::path> found;
    std::istringstream lines{std::string(user_dirs)};
    for (std::string line; std::getline(lines, line);) {
        std::string_view text(line);
        // Strips leading spaces and tabs. On an all-blank line find_first_not_of returns npos,
        // which min clamps to the size, so the whole line is removed.
        text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t")));
        if (!text.starts_with(kDownloadKey)) {
            continue;
        }
        // A line that fails to unquote or expand is skipped without clearing found, so an earlier
        // valid assignment still stands.
        if (auto value = unquoted(text.substr(kDownloadKey.size()))) {
            if (auto path = expanded(*value, home)) {
                found = std::move(path);
            }
        }
    }
    return found;
}

}  // namespace

std::optional<std::filesystem::path> find_downloads_folder(const config::EnvReader& env)
{
    const auto home_value = env("HOME");
    // An empty HOME counts as unset, since no path can be built from it.
    if (!home_value || home_value->empty()) {
        return std::nullopt;
    }
    const std::filesystem::path home(*home_value);
    if (const auto configs = config_home(env, home)) {
        const auto configured = xdg_download_dir(read_text(*configs / "user-dirs.dirs"), home);
        // A configured folder that does not exist falls through to ~/Downloads rather than ending
        // the lookup.
        if (configured && is_folder(*configured)) {
            return configured;
        }
    }
    if (auto fallback = home / "Downloads"; is_folder(fallback)) {
        return fallback;
    }
    return std::nullopt;
}

}  // namespace quillbird::integrations::google::drive
