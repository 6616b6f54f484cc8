/*
 * Makes a PDF path that arrives from outside the window the application's current PDF.
 * accept_external_pdf validates the path and logs the file name and source. It asks before
 * replacing a PDF that is already loaded, then updates the app state, emits the change event and
 * focuses the main window.
 */
#include "pdf_intake/accept.hpp"

#include "app/app_state.hpp"
#include "logging/log.hpp"
#include "pdf_intake/pdf_path.hpp"

#include <fmt/format.h>

#include <filesystem>

namespace quillbird::pdf_intake {

namespace {

constexpr std::string_view kIntakeTarget = "quillbird_desktop_lib::pdf_intake";

std::string file_name_of(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

bool user_agrees_to_replace(app::Dialogs& dialogs, const std::string& path)
{
    return dialogs.ask(app::MessageDialog{
        .title = "Replace current PDF?",
        .message = fmt::format("Do you want to replace the current PDF with {}?", file_name_of(path)),
        .kind = app::DialogKind::Info,
        .ok_label = "Yes",
        .cancel_label = "No",
    });
}

}  // namespace

Result<void> accept_external_pdf(const app::AppHandle& app, const std::string& path, PdfSource source)
{
    if (auto valid = validate_pdf_path(path); !valid) {
        return valid;
    }
    // Only the file name goes into the log, not the full path.
    logging::info(kIntakeTarget, "pdf accepted: filename={} source={}", file_name_of(path), pdf_source_name(source));
    const bool pdf_loaded = app.state.require_current_pdf_path().has_value();
    // Declining is not an error: the call succeeds and leaves the state, the events and the window
    // focus untouched.
    if (pdf_loaded && !user_agrees_to_replace(app.dialogs, path)) {
        return {};
    }
    app.state.set_current_pdf_path(path);
    // Clearing the source label and the Drive origin keeps details of the previous PDF from
    // sticking to the new one.
    app.state.set_pdf_source_label(std::nullopt);
    app.state.clear_drive_origin();
    app.events.emit(kPdfChangedEvent, nullptr);
    app.windows.focus("main");
    return {};
}

}  // namespace quillbird::pdf_intake
