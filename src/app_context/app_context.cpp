/*
 * Builds the application's start-up context from compile-time constants: one main window, the
 * deep-link scheme, updater settings and package details. The version text is parsed into numbers
 * by parse_semver, and package_version_text hands out the same text without building the context.
 */
#include "app_context/app_context.hpp"

#include "config/build_config.hpp"
#include "config/updater_pubkey.hpp"

#include <charconv>

namespace quillbird::app_context {

namespace {

constexpr std::string_view kProductName = "Quillbird Desktop";
constexpr std::string_view kVersion = "1.9.0";

// Accepts only a plain decimal number that fills the whole text. Empty text and a leading zero on
// more than one digit ("07") are refused, and from_chars refuses signs, spaces and values over 64
// bits.
bool parse_number(std::string_view text, std::uint64_t& value)
{
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "9a" stops at 'a' and fails.
    return error == std::errc() && end == text.data() + text.size();
}

WindowConfig main_window()
{
    return WindowConfig{
        .label = "main",
        .page = "index.html",
        .title = std::string(kProductName),
        .width = 500,
        .height = 650,
        .center = true,
        .resizable = false,
    };
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text)
{
    SemVer version;
    // The pointers let one loop fill major, minor and patch in that order.
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        // For the last part dot is npos, so substr takes all the remaining text.
        if (!parse_number(text.substr(0, dot), *parts[i])) {
            return std::nullopt;
        }
        text = last ? std::string_view() : text.substr(dot + 1);
    }
    return version;
}

std::string_view package_version_text()
{
    return kVersion;
}

AppContext generate_app_context(AssetTable assets)
{
    // parse_semver(kVersion) must succeed, or .value() throws while building the context; kVersion
    // stays in three-number form for that reason.
    return AppContext{
        .product_name = std::string(kProductName),
        .identifier = std::string(config::kAppIdentifier),
        .windows = {main_window()},
        .deep_link = {.desktop_schemes = {"quillbird"}},
        .updater =
            {
                .endpoints = {std::string(config::kUpdateEndpoint)},
                .pubkey = std::string(config::updater_pubkey()),
                .windows_install_mode = "passive",
            },
        .package_info =
            {
                .name = std::string(kProductName),
                .version = parse_semver(kVersion).value(),
                .version_text = std::string(kVersion),
                .authors = "Quillbird Team <desktop@quillbird.app>",
                .description = "Quillbird Desktop app for filling PDFs from Windows Explorer",
                .package_name = "quillbird-desktop",
            },
        .default_window_icon = default_window_icon(),
        .assets = assets,
    };
}

}  // namespace quillbird::app_context
