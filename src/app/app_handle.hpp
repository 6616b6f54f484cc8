// What the features see of the running application: small interfaces the host implements, so every feature
// is tested with fakes and no feature touches wx.
#pragma once

#include "app/runtime.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::app {

// The window the application starts with; the PDF and the fill live in its page.
inline constexpr std::string_view kMainWindowLabel = "main";

struct WindowSpec
{
    std::string label;
    std::string title;
    std::string page = "index.html";
    int width = 800;  // logical pixels, inner size
    int height = 600;
    bool resizable = true;
    bool center = true;
    bool always_on_top = false;
};

// The application's windows, by label. Callable from any thread: the host carries each request out on the main
// thread (inline when already there).
class WindowController
{
public:
    virtual ~WindowController() = default;

    virtual bool has_window(std::string_view label) = 0;
    // False when there is no such window or it refused.
    virtual bool set_always_on_top(std::string_view label, bool on) = 0;
    // Nothing when there is no such window or it cannot tell.
    virtual std::optional<bool> is_always_on_top(std::string_view label) = 0;
    virtual bool focus(std::string_view label) = 0;
    // False when the label is in use or the window could not be built.
    virtual bool create_window(const WindowSpec& spec) = 0;
    // Builds a window the application starts with again, as it started but on top as asked, when it was closed;
    // nothing when it is open. False when it is not open afterwards.
    virtual bool reopen(std::string_view label, bool always_on_top) = 0;
    // Destroys without a close request, so no close guard asks again.
    virtual void destroy(std::string_view label) = 0;
};

enum class DialogKind
{
    Info,
    Warning,
    Error,
};

struct MessageDialog
{
    std::string title;
    std::string message;
    DialogKind kind = DialogKind::Info;
    std::string ok_label = "OK";
    std::string cancel_label = "Cancel";  // used by questions only
    bool cancel_is_default = false;       // Enter answers a question with its cancelling button
};

struct FileFilter
{
    std::string name;
    std::vector<std::string> extensions;  // without dots: "pdf"
};

struct OpenFileDialog
{
    std::string title;
    std::vector<FileFilter> filters;
    bool multiple = false;
};

// Native dialogs. Each blocks until answered; the host runs it on the main thread, whose modal loop runs the
// main-thread work posted meanwhile.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // True when the user chose the confirming button.
    virtual bool ask(const MessageDialog& dialog) = 0;
    virtual void message(const MessageDialog& dialog) = 0;
    // The chosen paths; empty when canceled.
    virtual std::vector<std::string> open_files(const OpenFileDialog& dialog) = 0;

    // The three below on the main thread only. Whether a question is open, whoever asked it.
    virtual bool asking() = 0;
    // The question open last comes to the front with the keyboard focus; nothing when none is open.
    virtual void bring_question_forward() = 0;
    // `then` runs on the main thread once no question is open, after the work of the answer that closed the last.
    virtual void after_answers(std::function<void()> then) = 0;
};

// Events to every window's listeners.
class EventSink
{
public:
    virtual ~EventSink() = default;

    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace quillbird::app

namespace quillbird::store {
class StoreFiles;
}

namespace quillbird::secrets {
class CredentialStore;
}

namespace quillbird::oauth {
class Opener;
}

namespace quillbird::api {
class Sleeper;
}

namespace quillbird::config {
struct Endpoints;
}

namespace quillbird::auth {
struct OAuthCallbackParams;
}

namespace quillbird::browser_flow {
template <typename T>
class BrowserFlowState;
}

namespace quillbird::integrations::google {
class GoogleConnectSlot;
}

namespace quillbird::integrations::google::drive {
struct DrivePickerParams;
}

namespace quillbird::app {

class AppState;
class FillGuard;

// The wall clock, for expiry times kept across runs.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The application as a command body or handler reaches it. Cheap to copy; everything it names lives until the
// process ends.
struct AppHandle
{
    WindowController& windows;
    Dialogs& dialogs;
    EventSink& events;
    Runtime& runtime;
    store::StoreFiles& stores;
    AppState& state;
    FillGuard& fill_guard;
    secrets::CredentialStore& credentials;
    oauth::Opener& opener;
    const config::Endpoints& endpoints;
    const WallClock& wall_clock;
    api::Sleeper& sleeper;  // pauses between retries
    std::shared_ptr<browser_flow::BrowserFlowState<auth::OAuthCallbackParams>> sign_in_flow;
    std::shared_ptr<integrations::google::GoogleConnectSlot> google_connect;
    std::shared_ptr<browser_flow::BrowserFlowState<integrations::google::drive::DrivePickerParams>> drive_picker;
};

}  // namespace quillbird::app
