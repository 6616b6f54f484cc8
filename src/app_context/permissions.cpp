/*
 * Decides which plugin commands and URLs pages may use. judge_plugin_call looks the key up in a
 * fixed grant table and checks the window label against that grant. The two URL checks match fixed
 * scheme prefixes, and the opener's check also refuses control characters.
 */
#include "app_context/permissions.hpp"

#include "text/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>

namespace quillbird::app_context {

namespace {

// BothWindows admits the "main" and "settings" windows; MainOnly admits only "main".
enum class Grant
{
    BothWindows,
    MainOnly,
};

struct Permission
{
    std::string_view key;
    Grant grant;
};

// Only the plugin commands the pages use are granted; every other key is refused.
constexpr std::array kGrants = {
    Permission{"plugin:app|name", Grant::BothWindows},
    Permission{"plugin:app|version", Grant::BothWindows},
    Permission{"plugin:dialog|ask", Grant::MainOnly},
    Permission{"plugin:dialog|message", Grant::MainOnly},
    Permission{"plugin:dialog|open", Grant::MainOnly},
    Permission{"plugin:event|listen", Grant::BothWindows},
    Permission{"plugin:event|unlisten", Grant::BothWindows},
    Permission{"plugin:log|log", Grant::BothWindows},
    Permission{"plugin:opener|open_url", Grant::MainOnly},
    Permission{"plugin:process|restart", Grant::MainOnly},
    Permission{"plugin:resources|close", Grant::BothWindows},
    Permission{"plugin:updater|check", Grant::MainOnly},
    Permission{"plugin:updater|download", Grant::MainOnly},
    Permission{"plugin:updater|install", Grant::MainOnly},
};

// Every grant covers "main", and only BothWindows covers "settings". Any other label is covered by
// none, so an unknown window is refused every command.
bool grant_covers(Grant grant, std::string_view window_label)
{
    return window_label == "main" || (grant == Grant::BothWindows && window_label == "settings");
}

}  // namespace

std::optional<std::string> judge_plugin_call(std::string_view key, std::string_view window_label, bool local_origin)
{
    // The key must match exactly and is case-sensitive; an unknown key leaves found at end and is
    // refused.
    const auto found =
        std::find_if(kGrants.begin(), kGrants.end(), [key](const Permission& p) { return p.key == key; });
    // All three conditions must hold, so a page from another origin is refused even a granted key
    // in the main window.
    if (local_origin && found != kGrants.end() && grant_covers(found->grant, window_label)) {
        return std::nullopt;
    }
    return fmt::format("Command {} not allowed by ACL", key);
}

namespace {

bool starts_with_any(std::string_view url, std::span<const std::string_view> prefixes)
{
    return std::any_of(
        prefixes.begin(), prefixes.end(), [url](std::string_view prefix) { return url.starts_with(prefix); });
}

}  // namespace

bool opener_url_allowed(std::string_view url)
{
    constexpr std::array<std::string_view, 4> prefixes = {"mailto:", "tel:", "http://", "https://"};
    return starts_with_any(url, prefixes) && !text::has_ascii_control(url);
}

bool link_opens_in_browser(std::string_view url)
{
    // No control-character check applies here; only the three scheme prefixes decide.
    constexpr std::array<std::string_view, 3> prefixes = {"mailto:", "http://", "https://"};
    return starts_with_any(url, prefixes);
}

}  // namespace quillbird::app_context
