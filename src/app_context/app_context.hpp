// The one record the application starts with: identity, the main window, plugin settings, package
// information, the default window icon and the embedded front end. Built from constants, never from files.
#pragma once

#include "app_context/embedded_assets.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::app_context {

struct SemVer
{
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;

    auto operator<=>(const SemVer&) const = default;
};

// "1.9.0" and the like; nothing for anything that is not three dot-separated numbers.
std::optional<SemVer> parse_semver(std::string_view text);

struct WindowConfig
{
    std::string label;
    std::string page;  // asset path below the app's origin
    std::string title;
    int width = 800;  // logical pixels
    int height = 600;
    bool center = false;
    bool resizable = true;
    bool always_on_top = false;
    bool file_drops = true;  // dragged files reach the page as drag-and-drop events
    bool zoom_hotkeys = false;
};

struct DeepLinkSettings
{
    std::vector<std::string> desktop_schemes;
};

struct UpdaterSettings
{
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string windows_install_mode;
};

struct PackageInfo
{
    std::string name;
    SemVer version;
    std::string version_text;
    std::string authors;
    std::string description;
    std::string package_name;
};

inline constexpr int kDefaultIconSize = 32;
inline constexpr std::size_t kDefaultIconBytes = kDefaultIconSize * kDefaultIconSize * 4;

struct AppContext
{
    std::string product_name;
    std::string identifier;
    std::vector<WindowConfig> windows;
    DeepLinkSettings deep_link;
    UpdaterSettings updater;
    PackageInfo package_info;
    std::span<const unsigned char, kDefaultIconBytes> default_window_icon;  // RGBA, opaque
    AssetTable assets;
};

AppContext generate_app_context(AssetTable assets);

// The package version's text form, as the context carries it; for code that needs it without the whole context.
std::string_view package_version_text();

// 32 x 32 RGBA pixels, every one opaque.
std::span<const unsigned char, kDefaultIconBytes> default_window_icon();

}  // namespace quillbird::app_context
