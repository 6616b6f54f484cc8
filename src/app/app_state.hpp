// The application's main state: the current PDF, the shared HTTP client, the form cache and the Drive "Open with"
// bookkeeping. Each field has its own lock, held for one read or one update; no method holds two.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "integrations/google/drive/types.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillbird::api {
class HttpClient;
}

namespace quillbird::app {

class AppState
{
public:
    // The initial PDF is kept as given, with no label and no Drive origin.
    AppState(std::optional<std::string> initial_pdf, std::shared_ptr<api::HttpClient> api_client);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Shared with a running Drive "Open with" download, which keeps its own reference.
    std::shared_ptr<std::atomic<bool>> drive_open_cancel() const { return drive_open_cancel_; }

    std::shared_ptr<api::HttpClient> api_client() const { return api_client_; }

    void set_current_pdf_path(std::string path);
    // Clears the path, then the label: another thread may briefly see the one without the other.
    void clear_current_pdf();
    // An io error "No PDF file selected." when there is none.
    Result<std::string> require_current_pdf_path() const;
    std::optional<std::string> current_pdf_source_label() const;
    void set_pdf_source_label(std::optional<std::string> label);

    // Marks the current PDF as taken from Drive, with its parent folder when known.
    void set_drive_origin(std::optional<std::string> folder);
    void clear_drive_origin();
    // The Drive parent folder of the current PDF; nothing when it is not from Drive or its folder is unknown.
    std::optional<std::string> current_drive_origin() const;

    // Replaces any earlier pending request.
    void set_pending_drive_open(integrations::google::drive::DriveOpenWithRequest request);
    std::optional<integrations::google::drive::DriveOpenWithRequest> take_pending_drive_open();

    // The form cache: a PDF's content key (hex SHA-256) to the form id the service gave for it.
    std::optional<std::string> form_cache_get(std::string_view key) const;
    void form_cache_insert(std::string key, std::string form_id);
    void form_cache_remove(std::string_view key);

    // The PDF each fill session was submitted with, so its filled copy lands beside that PDF.
    void remember_fill_session(std::string session_id, std::string pdf_path);
    std::optional<std::string> fill_session_pdf(std::string_view session_id) const;

private:
    // Not from Drive; from Drive without a known folder; from Drive with the folder's id.
    using DriveOrigin = std::optional<std::optional<std::string>>;

    const std::shared_ptr<std::atomic<bool>> drive_open_cancel_;
    const std::shared_ptr<api::HttpClient> api_client_;

    mutable std::mutex pdf_path_mutex_;
    std::optional<std::string> pdf_path_;

    mutable std::mutex pdf_source_label_mutex_;
    std::optional<std::string> pdf_source_label_;

    mutable std::mutex form_cache_mutex_;
    std::map<std::string, std::string, std::less<>> form_cache_;

    mutable std::mutex fill_sessions_mutex_;
    std::map<std::string, std::string, std::less<>> fill_sessions_;

    mutable std::mutex drive_origin_mutex_;
    DriveOrigin drive_origin_;

    mutable std::mutex pending_drive_open_mutex_;
    std::optional<integrations::google::drive::DriveOpenWithRequest> pending_drive_open_;
};

// The shared HTTP client, for request code that holds the application handle.
std::shared_ptr<api::HttpClient> clone_api_client(const AppHandle& app);

// Both, so a task can send requests and still reach the application.
std::pair<AppHandle, std::shared_ptr<api::HttpClient>> clone_app_and_api_client(const AppHandle& app);

// Command bodies on the state.

// The pending "Open with" request, or nothing; the slot is empty afterwards.
std::optional<integrations::google::drive::DriveOpenWithRequest> take_pending_drive_open(AppState& state);

// Raises the cancel flag that a running "Open with" download polls; whether one runs is not checked.
void cancel_drive_open(AppState& state);

}  // namespace quillbird::app
