/*
 * Implements AppState's accessors, each copying a value in or out while holding only that field's
 * mutex. Also implements the free helpers that hand out the shared HTTP client and act on the
 * pending and running Drive "Open with" work.
 */
#include "app/app_state.hpp"

#include "logging/log.hpp"

#include <utility>

namespace quillbird::app {
namespace {

constexpr std::string_view kDriveCommandsTarget = "quillbird_desktop_lib::integrations::google::drive::commands";
constexpr std::string_view kNoPdfSelected = "No PDF file selected.";

}  // namespace

// The cancel flag starts lowered and is allocated once, so a download holding its own reference
// sees every later raise.
AppState::AppState(std::optional<std::string> initial_pdf, std::shared_ptr<api::HttpClient> api_client)
    : drive_open_cancel_(std::make_shared<std::atomic<bool>>(false))
    , api_client_(std::move(api_client))
    , pdf_path_(std::move(initial_pdf))
{}

void AppState::set_current_pdf_path(std::string path)
{
    std::lock_guard lock(pdf_path_mutex_);
    pdf_path_ = std::move(path);
}

void AppState::clear_current_pdf()
{
    {
        std::lock_guard lock(pdf_path_mutex_);
        pdf_path_.reset();
    }
    set_pdf_source_label(std::nullopt);
}

Result<std::string> AppState::require_current_pdf_path() const
{
    std::lock_guard lock(pdf_path_mutex_);
    if (!pdf_path_) {
        return fail(AppError::io_message(std::string(kNoPdfSelected)));
    }
    return *pdf_path_;
}

std::optional<std::string> AppState::current_pdf_source_label() const
{
    std::lock_guard lock(pdf_source_label_mutex_);
    return pdf_source_label_;
}

void AppState::set_pdf_source_label(std::optional<std::string> label)
{
    std::lock_guard lock(pdf_source_label_mutex_);
    pdf_source_label_ = std::move(label);
}

void AppState::set_drive_origin(std::optional<std::string> folder)
{
    std::lock_guard lock(drive_origin_mutex_);
    // emplace engages the outer optional even when folder is empty, so
    // set_drive_origin(std::nullopt) records "from Drive, folder unknown"; clear_drive_origin
    // undoes it.
    drive_origin_.emplace(std::move(folder));
}

void AppState::clear_drive_origin()
{
    std::lock_guard lock(drive_origin_mutex_);
    drive_origin_.reset();
}

std::optional<std::string> AppState::current_drive_origin() const
{
    std::lock_guard lock(drive_origin_mutex_);
    // value_or flattens the two layers, so "not from Drive" and "from Drive, folder unknown" both
    // read as nothing.
    return drive_origin_.value_or(std::nullopt);
}

void AppState::set_pending_drive_open(integrations::google::drive::DriveOpenWithRequest request)
{
    std::lock_guard lock(pending_drive_open_mutex_);
    pending_drive_open_ = std::move(request);
}

std::optional<integrations::google::drive::DriveOpenWithRequest> AppState::take_pending_drive_open()
{
    std::lock_guard lock(pending_drive_open_mutex_);
    // Reading and emptying the slot happen under one lock, so two callers can never both receive
    // the same request.
    return std::exchange(pending_drive_open_, std::nullopt);
}

std::optional<std::string> AppState::form_cache_get(std::string_view key) const
{
    std::lock_guard lock(form_cache_mutex_);
    // The transparent std::less<> comparator lets a string_view key be looked up without building
    // a std::string.
    const auto found = form_cache_.find(key);
    if (found == form_cache_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void AppState::form_cache_insert(std::string key, std::string form_id)
{
    std::lock_guard lock(form_cache_mutex_);
    // A key that is already cached has its form id replaced.
    form_cache_.insert_or_assign(std::move(key), std::move(form_id));
}

void AppState::form_cache_remove(std::string_view key)
{
    std::lock_guard lock(form_cache_mutex_);
    // Removing a key that is not cached does nothing.
    if (const auto found = form_cache_.find(key); found != form_cache_.end()) {
        form_cache_.erase(found);
    }
}

void AppState::remember_fill_session(std::string session_id, std::string pdf_path)
{
    std::lock_guard lock(fill_sessions_mutex_);
    // Remembering a session id again replaces the PDF path stored for it.
    fill_sessions_.insert_or_assign(std::move(session_id), std::move(pdf_path));
}

std::optional<std::string> AppState::fill_session_pdf(std::string_view session_id) const
{
    std::lock_guard lock(fill_sessions_mutex_);
    const auto found = fill_sessions_.find(session_id);
    if (found == fill_sessions_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::shared_ptr<api::HttpClient> clone_api_client(const AppHandle& app)
{
    return app.state.api_client();
}

std::pair<AppHandle, std::shared_ptr<api::HttpClient>> clone_app_and_api_client(const AppHandle& app)
{
    // The handle is copied by value; its members are references and shared pointers, so the copy
    // reaches the same objects.
    return {app, app.state.api_client()};
}

std::optional<integrations::google::drive::DriveOpenWithRequest> take_pending_drive_open(AppState& state)
{
    return state.take_pending_drive_open();
}

void cancel_drive_open(AppState& state)
{
    // The store happens before the log line, so the flag is already up by the time the cancel is
    // logged.
    state.drive_open_cancel()->store(true, std::memory_order_seq_cst);
    logging::info(kDriveCommandsTarget, "drive open-with canceled by user");
}

}  // namespace quillbird::app
