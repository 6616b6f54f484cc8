// The Drive picker: the service's picker page in the system browser, handed a Google access token and a one-time
// state in its URL fragment, answers through the deep link "quillbird://drive-picker".
#pragma once

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "browser_flow/browser_flow.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/url/url_view.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::integrations::google::drive {

inline constexpr std::string_view kPickerLogTarget = "quillbird_desktop_lib::integrations::google::drive::picker";

// The file the user chose in the picker.
struct DrivePickerParams
{
    std::string file_id;
    std::string file_name;
    std::optional<std::string> parent_id;  // none for a file in the Drive root

    bool operator==(const DrivePickerParams&) const = default;
};

using DrivePickerFlowState = browser_flow::BrowserFlowState<DrivePickerParams>;

// {"fileId": ..., "fileName": ..., "parentId": ... or null}: the keys `select_drive_pdf` takes.
nlohmann::ordered_json to_json(const DrivePickerParams& params);

// "{sign_in_base}/desktop/drive-picker#access_token=…&state=…", the pairs form-encoded. The token stays in the
// fragment, so it never reaches a server's request log.
std::string build_drive_picker_url(std::string_view sign_in_base,
                                   std::string_view access_token,
                                   std::string_view state);

// The integration error shown for a pick that ended without a file.
AppError picker_error_to_app_error(const browser_flow::BrowserFlowError& error);

// What the page's error report says when it brings no text of its own.
std::string picker_failed_message();

// Opens the picker page, waits up to `wait` for its answer (holding no thread) and returns the chosen file. The
// main window is off always-on-top from just before the browser opens until this returns.
boost::asio::awaitable<Result<DrivePickerParams>> open_drive_picker(
    app::AppHandle app,
    std::shared_ptr<DrivePickerFlowState> flows,
    std::chrono::milliseconds wait = browser_flow::kAnswerWait);

// Ends a pending pick with "Google Drive selection canceled."; logged even when nothing is pending.
void cancel_drive_picker(DrivePickerFlowState& flows);

// Hands the page's answer to the pending pick whose state the link carries. A link it cannot use is logged and
// changes nothing; an unknown kind leaves the pick waiting.
void handle_drive_picker_callback(const app::AppHandle& app, const boost::urls::url_view& url);

// open_drive_picker (async) and cancel_drive_picker (sync); neither takes an argument from the call.
std::vector<app::Handler> picker_commands();

}  // namespace quillbird::integrations::google::drive
