/*
 * Implements the test doubles that FakeApp gathers: windows, dialogs, an event sink, a credential
 * store, a URL opener and a wall clock. Each keeps what it records behind its own mutex, so
 * command code on other threads can call it while the test reads it. FakeApp::handle lends these
 * members to an AppHandle and lets the runtime, opener and sleeper be swapped per handle. The
 * credential store can refuse calls or throw SimulatedCrash after a set number of changes.
 * run_killed_at_every_point uses that crash to kill a change after each successive change in turn,
 * then checks a fresh FakeApp built from what the killed one left.
 */
#include "support/fake_app.hpp"

#include "api/http_client.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <utility>

namespace quillbird::testing {

// insert_or_assign replaces a window already under this label, so its focus count starts again at
// zero.
void FakeWindowController::add_window(std::string label, bool always_on_top)
{
    std::lock_guard lock(mutex_);
    FakeWindow window;
    window.spec.label = label;
    window.always_on_top = always_on_top;
    windows_.insert_or_assign(std::move(label), std::move(window));
}

// Registers an (operation, label) pair; from then on, that operation on that label fails as though
// the window system had refused it.
void FakeWindowController::refuse(WindowOperation operation, std::string label)
{
    std::lock_guard lock(mutex_);
    refusals_.emplace(operation, std::move(label));
}

std::optional<FakeWindow> FakeWindowController::window(std::string_view label) const
{
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> FakeWindowController::focused() const
{
    std::lock_guard lock(mutex_);
    return focused_;
}

std::vector<app::WindowSpec> FakeWindowController::create_requests() const
{
    std::lock_guard lock(mutex_);
    return create_requests_;
}

std::vector<std::string> FakeWindowController::destroyed() const
{
    std::lock_guard lock(mutex_);
    return destroyed_;
}

// Takes no lock of its own: each shown caller already holds mutex_ when it calls this.
bool FakeWindowController::refuses(WindowOperation operation, std::string_view label) const
{
    return refusals_.contains(std::pair{operation, std::string(label)});
}

bool FakeWindowController::has_window(std::string_view label)
{
    std::lock_guard lock(mutex_);
    return windows_.contains(label);
}

// Fails for an unknown label or a refused pair and leaves the window as it was.
bool FakeWindowController::set_always_on_top(std::string_view label, bool on)
{
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end() || refuses(WindowOperation::SetAlwaysOnTop, label)) {
        return false;
    }
    found->second.always_on_top = on;
    return true;
}

std::optional<bool> FakeWindowController::is_always_on_top(std::string_view label)
{
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end() || refuses(WindowOperation::ReadAlwaysOnTop, label)) {
        return std::nullopt;
    }
    return found->second.always_on_top;
}

// Each successful focus raises that window's request count and makes it the focused label; a
// failed focus changes neither.
bool FakeWindowController::focus(std::string_view label)
{
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end() || refuses(WindowOperation::Focus, label)) {
        return false;
    }
    ++found->second.focus_requests;
    focused_ = std::string(label);
    return true;
}

// Every request is recorded, including refused ones and those for a label that already exists, so
// a test can count attempts; an existing window is never replaced.
bool FakeWindowController::create_window(const app::WindowSpec& spec)
{
    std::lock_guard lock(mutex_);
    create_requests_.push_back(spec);
    if (windows_.contains(spec.label) || refuses(WindowOperation::Create, spec.label)) {
        return false;
    }
    windows_.emplace(spec.label, FakeWindow{.spec = spec, .always_on_top = spec.always_on_top});
    return true;
}

// Unknown labels are recorded too; focus is cleared when the destroyed window held it.
void FakeWindowController::destroy(std::string_view label)
{
    std::lock_guard lock(mutex_);
    destroyed_.emplace_back(label);
    if (const auto found = windows_.find(label); found != windows_.end()) {
        windows_.erase(found);
    }
    if (focused_ == label) {
        focused_.reset();
    }
}

std::vector<std::string> FakeWindowController::reopened() const
{
    std::lock_guard lock(mutex_);
    return reopened_;
}

// A window that still exists counts as reopened without being recorded; otherwise the attempt is
// recorded before the refusal check, so refused reopens still show.
bool FakeWindowController::reopen(std::string_view label, bool always_on_top)
{
    std::lock_guard lock(mutex_);
    if (windows_.contains(label)) {
        return true;
    }
    reopened_.emplace_back(label);
    if (refuses(WindowOperation::Create, label)) {
        return false;
    }
    FakeWindow window;
    window.spec.label = std::string(label);
    window.spec.always_on_top = always_on_top;
    window.always_on_top = always_on_top;
    windows_.emplace(std::string(label), std::move(window));
    return true;
}

// Answers queue up across calls; ask takes them from the front, and once they run out it uses the
// default answer. For example, with [true, false] queued and default false, three asks answer
// true, false, false.
void FakeDialogs::script_answers(std::vector<bool> answers)
{
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

// Replaces any earlier list; every open_files call returns this same list until the next
// script_files.
void FakeDialogs::script_files(std::vector<std::string> paths)
{
    std::lock_guard lock(mutex_);
    files_ = std::move(paths);
}

void FakeDialogs::set_default_answer(bool answer)
{
    std::lock_guard lock(mutex_);
    default_answer_ = answer;
}

std::vector<app::MessageDialog> FakeDialogs::questions() const
{
    std::lock_guard lock(mutex_);
    return questions_;
}

std::vector<app::MessageDialog> FakeDialogs::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<app::OpenFileDialog> FakeDialogs::file_dialogs() const
{
    std::lock_guard lock(mutex_);
    return file_dialogs_;
}

// One-shot: the next ask takes the callback and clears it, so later questions run without it.
void FakeDialogs::while_next_question_open(std::function<void()> during)
{
    std::lock_guard lock(mutex_);
    while_open_ = std::move(during);
}

std::vector<std::string> FakeDialogs::brought_forward() const
{
    std::lock_guard lock(mutex_);
    return brought_forward_;
}

bool FakeDialogs::ask(const app::MessageDialog& dialog)
{
    std::unique_lock lock(mutex_);
    questions_.push_back(dialog);
    bool answer = default_answer_;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    // The lock is released while the callback runs, so it can call asking, bring_question_forward,
    // after_answers or a nested ask without deadlocking. open_ acts as a stack of the messages of
    // the questions now open.
    if (auto during = std::exchange(while_open_, nullptr)) {
        open_.push_back(dialog.message);
        lock.unlock();
        during();
        lock.lock();
        open_.pop_back();
    }
    // Deferred work is taken under the lock only once the outermost question has closed, and it
    // runs after unlocking so it may call back into the dialogs.
    auto answered = open_.empty() ? std::exchange(after_answers_, {}) : std::vector<std::function<void()>>{};
    lock.unlock();
    for (const auto& then : answered) {
        then();
    }
    return answer;
}

bool FakeDialogs::asking()
{
    std::lock_guard lock(mutex_);
    return !open_.empty();
}

void FakeDialogs::bring_question_forward()
{
    std::lock_guard lock(mutex_);
    if (!open_.empty()) {
        brought_forward_.push_back(open_.back());
    }
}

// Runs `then` at once when no question is open; otherwise it waits until the last open question
// has been answered in ask.
void FakeDialogs::after_answers(std::function<void()> then)
{
    std::unique_lock lock(mutex_);
    if (!open_.empty()) {
        after_answers_.push_back(std::move(then));
        return;
    }
    lock.unlock();
    then();
}

void FakeDialogs::message(const app::MessageDialog& dialog)
{
    std::lock_guard lock(mutex_);
    messages_.push_back(dialog);
}

std::vector<std::string> FakeDialogs::open_files(const app::OpenFileDialog& dialog)
{
    std::lock_guard lock(mutex_);
    file_dialogs_.push_back(dialog);
    return files_;
}

std::vector<EmittedEvent> FakeEventSink::emitted() const
{
    std::lock_guard lock(mutex_);
    return emitted_;
}

void FakeEventSink::emit(std::string_view event, const nlohmann::ordered_json& payload)
{
    std::lock_guard lock(mutex_);
    emitted_.push_back(EmittedEvent{std::string(event), payload});
}

// The stores live in data_dir when one is given, otherwise in the temp folder; state receives the
// given HTTP client or a fresh HttpClient.
FakeApp::FakeApp(FakeAppOptions options)
    : stores(options.data_dir.value_or(temp.path()))
    , state(std::move(options.initial_pdf),
            options.client ? std::move(options.client) : std::make_shared<api::HttpClient>())
{}

// Each field refers to a member of this FakeApp, so the handle must not outlive it; non-null
// entries in `parts` replace the runtime, opener or sleeper.
app::AppHandle FakeApp::handle(HandleParts parts)
{
    return app::AppHandle{
        .windows = windows,
        .dialogs = dialogs,
        .events = events,
        .runtime = parts.runtime != nullptr ? *parts.runtime : runtime,
        .stores = stores,
        .state = state,
        .fill_guard = fill_guard,
        .credentials = credentials,
        .opener = parts.opener != nullptr ? *parts.opener : static_cast<oauth::Opener&>(opener),
        .endpoints = endpoints,
        .wall_clock = wall_clock,
        .sleeper = parts.sleeper != nullptr ? *parts.sleeper : static_cast<api::Sleeper&>(sleeper),
        .sign_in_flow = sign_in_flow,
        .google_connect = google_connect,
        .drive_picker = drive_picker,
    };
}

std::map<std::string, std::string, std::less<>> FakeCredentialStore::secrets() const
{
    std::lock_guard lock(mutex_);
    return secrets_;
}

void FakeCredentialStore::replace_secrets(std::map<std::string, std::string, std::less<>> secrets)
{
    std::lock_guard lock(mutex_);
    secrets_ = std::move(secrets);
}

// The checks run in order: an unanswering store, then refusing_gets, then refusing_next_gets,
// which fails that many gets and counts down by one each time. A name that is absent answers
// nullopt, not an error.
std::expected<std::optional<std::string>, std::string> FakeCredentialStore::get(std::string_view name)
{
    if (!answering) {
        return std::unexpected(std::string("no credential store"));
    }
    if (refusing_gets) {
        return std::unexpected(std::string("the item is locked"));
    }
    if (refusing_next_gets > 0) {
        --refusing_next_gets;
        return std::unexpected(std::string("the item is locked"));
    }
    std::lock_guard lock(mutex_);
    const auto found = secrets_.find(name);
    return found == secrets_.end() ? std::nullopt : std::optional(found->second);
}

// count_change runs after the secret is written and the lock released, so a SimulatedCrash thrown
// there leaves the change in place, as a kill just after the write would.
std::expected<void, std::string> FakeCredentialStore::set(std::string_view name, std::string_view secret)
{
    if (!answering) {
        return std::unexpected(std::string("no credential store"));
    }
    if (refusing_sets) {
        return std::unexpected(std::string("the item was refused"));
    }
    {
        std::lock_guard lock(mutex_);
        secrets_.insert_or_assign(std::string(name), std::string(secret));
    }
    count_change();
    return {};
}

// Removing an absent name, or a name held in `locked`, still succeeds without erasing anything and
// still counts as a change.
std::expected<void, std::string> FakeCredentialStore::remove(std::string_view name)
{
    if (!answering) {
        return std::unexpected(std::string("no credential store"));
    }
    {
        std::lock_guard lock(mutex_);
        if (const auto found = secrets_.find(name); found != secrets_.end() && !locked.contains(name)) {
            secrets_.erase(found);
        }
    }
    count_change();
    return {};
}

std::expected<std::vector<std::string>, std::string> FakeCredentialStore::names_starting_with(std::string_view prefix)
{
    if (!answering) {
        return std::unexpected(std::string("no credential store"));
    }
    if (refusing_lists) {
        return std::unexpected(std::string("the search was refused"));
    }
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, secret] : secrets_) {
        if (name.starts_with(prefix)) {
            names.push_back(name);
        }
    }
    return names;
}

// For example, with changes_before_crash set to 2, the first change brings it to 1 and the second
// to 0, which resets it and throws. After the reset, later changes in the same store no longer
// throw.
void FakeCredentialStore::count_change()
{
    if (changes_before_crash && --*changes_before_crash == 0) {
        changes_before_crash.reset();
        throw SimulatedCrash{};
    }
}

std::vector<std::string> FakeOpener::opened() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}

// A refusing opener reports the failure and records nothing; otherwise it records the URL, lets
// on_open react, then reports success.
void FakeOpener::open_url(const std::string& url, oauth::OpenReport report)
{
    if (refusing) {
        report(fail(AppError::io_message("xdg-open exited with status 4")));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
    }
    if (on_open) {
        on_open(url);
    }
    report({});
}

void FakeWallClock::set(std::chrono::system_clock::time_point now)
{
    std::lock_guard lock(mutex_);
    now_ = now;
}

void FakeWallClock::advance(std::chrono::seconds by)
{
    std::lock_guard lock(mutex_);
    now_ += by;
}

std::chrono::system_clock::time_point FakeWallClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

// Pass n crashes the change at its nth credential-store change. The loop ends on the first pass
// where `change` returns without a crash, and `check` runs on every pass, the finished one
// included.
void run_killed_at_every_point(const std::function<void(FakeApp&)>& prepare,
                               const std::function<void(const app::AppHandle&)>& change,
                               const std::function<void(FakeApp& next, bool finished)>& check)
{
    bool finished = false;
    for (int changes = 1; !finished; ++changes) {
        SCOPED_TRACE(fmt::format("killed after {} changes in the credential store", changes));
        FakeApp killed;
        prepare(killed);
        killed.credentials.changes_before_crash = changes;
        try {
            change(killed.handle());
            finished = true;
        } catch (const SimulatedCrash&) {
        }
        // The next run reuses the killed run's data folder, so its store files carry over. The
        // secrets are copied by hand because the credential store lives only in memory.
        FakeApp next({.data_dir = killed.temp.path()});
        next.credentials.replace_secrets(killed.credentials.secrets());
        check(next, finished);
    }
}

}  // namespace quillbird::testing
