/*
 * Keeps the application's windows by label. open builds an AppWindow from a config, the shared
 * icon and the hooks, then attaches the smoke probe and shows it; it refuses a label already in
 * use. Each public request runs its body through MainThread::call and turns an empty result into
 * false or nullopt. Windows are looked up with find_window, so no list is kept here. reopen can
 * rebuild only windows listed among the start windows, using their stored config.
 */
#include "host/window_manager.hpp"

#include "host/main_thread.hpp"
#include "host/smoke_probe.hpp"

#include <algorithm>

namespace quillbird::host {

WindowManager::WindowManager(const app_context::AssetTable& assets,
                             std::span<const app_context::WindowConfig> start_windows,
                             std::span<const unsigned char, app_context::kDefaultIconBytes> icon_rgba,
                             WindowHooks hooks)
    : assets_(assets)
    , start_windows_(start_windows)
    , icon_rgba_(icon_rgba)
    , hooks_(std::move(hooks))
{}

AppWindow* WindowManager::open(const app_context::WindowConfig& config)
{
    if (find_window(config.label) != nullptr) {
        return nullptr;  // a second window with a label in use is refused
    }
    // The icon is decoded from the RGBA bytes on the first open and reused for every later window.
    if (!icon_.IsOk()) {
        icon_ = icon_from_rgba(icon_rgba_);
    }
    auto* window = new AppWindow(config, assets_, icon_, hooks_);
    attach_smoke_probe_if_requested(*window);
    window->Show();
    window->Raise();
    return window;
}

void WindowManager::open_start_windows()
{
    for (const auto& config : start_windows_) {
        open(config);
    }
}

bool WindowManager::has_window(std::string_view label)
{
    return MainThread::call<bool>([label] { return find_window(label) != nullptr; }).value_or(false);
}

bool WindowManager::set_always_on_top(std::string_view label, bool on)
{
    return MainThread::call<bool>([label, on] {
               AppWindow* window = find_window(label);
               if (window == nullptr) {
                   return false;
               }
               // Sets or clears only the stay-on-top bit and leaves the rest of the style
               // unchanged.
               const long style = window->GetWindowStyleFlag();
               window->SetWindowStyleFlag(on ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP));
               return true;
           })
        .value_or(false);
}

std::optional<bool> WindowManager::is_always_on_top(std::string_view label)
{
    return MainThread::call<std::optional<bool>>([label]() -> std::optional<bool> {
               AppWindow* window = find_window(label);
               if (window == nullptr) {
                   return std::nullopt;
               }
               return window->HasFlag(wxSTAY_ON_TOP);
           })
        .value_or(std::nullopt);
}

bool WindowManager::focus(std::string_view label)
{
    return MainThread::call<bool>([label] {
               AppWindow* window = find_window(label);
               if (window == nullptr) {
                   return false;
               }
               // A minimized window is restored first, so that Raise and SetFocus act on a visible
               // window.
               if (window->IsIconized()) {
                   window->Iconize(false);
               }
               window->Raise();
               window->SetFocus();
               return true;
           })
        .value_or(false);
}

bool WindowManager::create_window(const app::WindowSpec& spec)
{
    const app_context::WindowConfig config{
        .label = spec.label,
        .page = spec.page,
        .title = spec.title,
        .width = spec.width,
        .height = spec.height,
        .center = spec.center,
        .resizable = spec.resizable,
        .always_on_top = spec.always_on_top,
    };
    // config is captured by reference, which relies on call producing its result before
    // create_window returns and config goes out of scope.
    return MainThread::call<bool>([this, &config] { return open(config) != nullptr; }).value_or(false);
}

void WindowManager::destroy(std::string_view label)
{
    // The result is ignored, so a label with no window, or a call that yields nothing, simply does
    // nothing.
    MainThread::call<bool>([label] {
        if (AppWindow* window = find_window(label)) {
            window->close_now();
        }
        return true;
    });
}

bool WindowManager::reopen(std::string_view label, bool always_on_top)
{
    return MainThread::call<bool>([this, label, always_on_top] {
               // A window already open counts as success, and its always-on-top state is left as
               // it is.
               if (find_window(label) != nullptr) {
                   return true;
               }
               // Only start windows can be found here. For example, a label that was only ever
               // made by create_window is not found and gives false.
               const auto start = std::ranges::find(start_windows_, label, &app_context::WindowConfig::label);
               if (start == start_windows_.end()) {
                   return false;
               }
               // Kept on top from the start: a window made so once shown lands below one that already is.
               auto config = *start;
               config.always_on_top = always_on_top;
               return open(config) != nullptr;
           })
        .value_or(false);
}

}  // namespace quillbird::host
