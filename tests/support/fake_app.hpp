#pragma once

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "app/fill_guard.hpp"
#include "app/runtime.hpp"
#include "auth/types.hpp"
#include "browser_flow/browser_flow.hpp"
#include "config/endpoints.hpp"
#include "integrations/google/connect_commands.hpp"
#include "integrations/google/drive/picker.hpp"
#include "oauth/opener.hpp"
#include "secrets/credential_store.hpp"
#include "store/json_store.hpp"
#include "support/recording_sleeper.hpp"
#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbird::api {
class HttpClient;
}

namespace quillbird::testing {

// A window as the fake controller keeps it.
struct FakeWindow
{
    app::WindowSpec spec;  // for a window added by a test: its label only, the rest default
    bool always_on_top = false;
    int focus_requests = 0;
};

// What a test can tell a window (or, for Create, a label) to refuse.
enum class WindowOperation
{
    SetAlwaysOnTop,
    ReadAlwaysOnTop,
    Focus,
    Create,
};

// Records windows with their always-on-top and focus state; safe from any thread.
class FakeWindowController final : public app::WindowController
{
public:
    // A window that exists before the code under test runs, such as "main".
    void add_window(std::string label, bool always_on_top = false);
    void refuse(WindowOperation operation, std::string label);

    std::optional<FakeWindow> window(std::string_view label) const;
    // The label of the window that received the focus last, if any did.
    std::optional<std::string> focused() const;
    // Every spec passed to create_window, refused ones included.
    std::vector<app::WindowSpec> create_requests() const;
    std::vector<std::string> destroyed() const;
    // Every label passed to reopen while its window was gone, refused ones included.
    std::vector<std::string> reopened() const;

    bool has_window(std::string_view label) override;
    bool set_always_on_top(std::string_view label, bool on) override;
    std::optional<bool> is_always_on_top(std::string_view label) override;
    bool focus(std::string_view label) override;
    bool create_window(const app::WindowSpec& spec) override;
    void destroy(std::string_view label) override;
    // Refused like create_window.
    bool reopen(std::string_view label, bool always_on_top) override;

private:
    bool refuses(WindowOperation operation, std::string_view label) const;

    mutable std::mutex mutex_;
    std::map<std::string, FakeWindow, std::less<>> windows_;
    std::set<std::pair<WindowOperation, std::string>, std::less<>> refusals_;
    std::optional<std::string> focused_;
    std::vector<app::WindowSpec> create_requests_;
    std::vector<std::string> destroyed_;
    std::vector<std::string> reopened_;
};

// Answers questions from a script (then `default_answer`) and records every dialog.
class FakeDialogs final : public app::Dialogs
{
public:
    void script_answers(std::vector<bool> answers);
    void script_files(std::vector<std::string> paths);
    void set_default_answer(bool answer);
    // Runs `during` while the next question is open, as a real modal loop runs main-thread work posted meanwhile.
    void while_next_question_open(std::function<void()> during);

    std::vector<app::MessageDialog> questions() const;
    std::vector<app::MessageDialog> messages() const;
    std::vector<app::OpenFileDialog> file_dialogs() const;
    // The message of the open question each time one was brought forward.
    std::vector<std::string> brought_forward() const;

    bool ask(const app::MessageDialog& dialog) override;
    void message(const app::MessageDialog& dialog) override;
    std::vector<std::string> open_files(const app::OpenFileDialog& dialog) override;
    bool asking() override;
    void bring_question_forward() override;
    // Run as soon as the last open question is answered, or at once when none is open.
    void after_answers(std::function<void()> then) override;

private:
    mutable std::mutex mutex_;
    std::deque<bool> answers_;
    bool default_answer_ = false;
    std::function<void()> while_open_;
    std::vector<std::string> open_;  // the messages of the open questions, the last in front
    std::vector<std::string> brought_forward_;
    std::vector<std::function<void()>> after_answers_;
    std::vector<std::string> files_;
    std::vector<app::MessageDialog> questions_;
    std::vector<app::MessageDialog> messages_;
    std::vector<app::OpenFileDialog> file_dialogs_;
};

struct EmittedEvent
{
    std::string name;
    nlohmann::ordered_json payload;

    bool operator==(const EmittedEvent&) const = default;
};

class FakeEventSink final : public app::EventSink
{
public:
    std::vector<EmittedEvent> emitted() const;

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override;

private:
    mutable std::mutex mutex_;
    std::vector<EmittedEvent> emitted_;
};

// An in-memory credential store; `available` false plays a machine without one.
// Thrown by FakeCredentialStore in place of the process dying.
struct SimulatedCrash
{};

class FakeCredentialStore final : public secrets::CredentialStore
{
public:
    std::atomic<bool> answering{true};
    // Reads and writes refused while the store still answers (a locked item, a secret it will not take); removal
    // still works.
    std::atomic<bool> refusing_gets{false};
    std::atomic<bool> refusing_sets{false};
    // A passing failure: this many more reads are refused, then the store answers again.
    std::atomic<int> refusing_next_gets{0};
    // A store that cannot list its names (the names are still read, written and removed one by one).
    std::atomic<bool> refusing_lists{false};
    // Names whose items sit in a locked collection: listed, but a removal passes them over without an error, as
    // the Secret Service's clear does. Set before the test runs.
    std::set<std::string, std::less<>> locked;
    // When set: after this many more changes (sets and removals), the last one made, the process "dies": that
    // change throws SimulatedCrash.
    std::optional<int> changes_before_crash;

    std::map<std::string, std::string, std::less<>> secrets() const;
    // Puts in place what another store ended with: the credential store a later run of the program finds.
    void replace_secrets(std::map<std::string, std::string, std::less<>> secrets);

    bool available() override { return answering; }

    std::expected<std::optional<std::string>, std::string> get(std::string_view name) override;
    std::expected<void, std::string> set(std::string_view name, std::string_view secret) override;
    std::expected<void, std::string> remove(std::string_view name) override;
    std::expected<std::vector<std::string>, std::string> names_starting_with(std::string_view prefix) override;

private:
    void count_change();

    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> secrets_;
};

// Records the URLs it was asked to open and reports at once; `refusing` plays a machine where no browser starts.
class FakeOpener final : public oauth::Opener
{
public:
    std::atomic<bool> refusing{false};

    std::vector<std::string> opened() const;
    // Called with each URL after it is recorded, on the opening thread (a test's scripted browser).
    std::function<void(const std::string&)> on_open;

    void open_url(const std::string& url, oauth::OpenReport report) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

// A wall clock a test sets and moves.
class FakeWallClock
{
public:
    void set(std::chrono::system_clock::time_point now);
    void advance(std::chrono::seconds by);
    std::chrono::system_clock::time_point now() const;

private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_ = std::chrono::sys_days(std::chrono::year(2025) / 1 / 31);
};

struct FakeAppOptions
{
    std::optional<std::string> initial_pdf = std::nullopt;
    std::optional<std::filesystem::path> data_dir = std::nullopt;  // default: the app's own temp folder
    std::shared_ptr<api::HttpClient> client = nullptr;             // default: a real client, idle until a test sends
};

// Parts a test puts in place of the fake's own; none given keeps the fake's.
struct HandleParts
{
    app::Runtime* runtime = nullptr;
    api::Sleeper* sleeper = nullptr;
    oauth::Opener* opener = nullptr;
};

// Everything an AppHandle names: fakes for the windows, dialogs and events, a real runtime, and store files in a
// fresh temp folder.
class FakeApp
{
public:
    explicit FakeApp(FakeAppOptions options = {});

    app::AppHandle handle(HandleParts parts = {});

    TempDir temp;
    FakeWindowController windows;
    FakeDialogs dialogs;
    FakeEventSink events;
    app::Runtime runtime{1, 1};
    store::StoreFiles stores;
    app::AppState state;
    app::FillGuard fill_guard;
    FakeCredentialStore credentials;
    FakeOpener opener;
    config::Endpoints endpoints = config::built_in_endpoints();
    FakeWallClock clock;
    app::WallClock wall_clock = [this] {
        return clock.now();
    };
    RecordingSleeper sleeper;
    std::shared_ptr<browser_flow::BrowserFlowState<auth::OAuthCallbackParams>> sign_in_flow =
        std::make_shared<browser_flow::BrowserFlowState<auth::OAuthCallbackParams>>();
    std::shared_ptr<integrations::google::GoogleConnectSlot> google_connect =
        std::make_shared<integrations::google::GoogleConnectSlot>();
    std::shared_ptr<integrations::google::drive::DrivePickerFlowState> drive_picker =
        std::make_shared<integrations::google::drive::DrivePickerFlowState>();
};

// Runs a change to stored state once for each point at which the process could die during it (right after each
// of its changes in the credential store), then once to its end. Each time: `prepare` sets up a fresh app,
// `change` runs in it, and `check` gets the next run, started from the same data folder (`next.stores.data_dir()`)
// and credential store content, with whether the change finished.
void run_killed_at_every_point(const std::function<void(FakeApp&)>& prepare,
                               const std::function<void(const app::AppHandle&)>& change,
                               const std::function<void(FakeApp& next, bool finished)>& check);

}  // namespace quillbird::testing
