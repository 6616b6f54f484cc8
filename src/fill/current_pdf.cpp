/*
 * Reads, sets and clears the current PDF kept in the shared app state, and emits "pdf-changed"
 * after each set or clear. Setting validates the absolute path before it touches state.
 */
#include "fill/current_pdf.hpp"

#include "app/app_state.hpp"
#include "logging/log.hpp"
#include "pdf_intake/accept.hpp"
#include "pdf_intake/pdf_path.hpp"

#include <filesystem>

namespace quillbird::fill {
namespace {

// A relative path would mean different files to the different programs it is handed to.
std::string absolute_path(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    // If the path cannot be made absolute, it is used as given and left to validation.
    return error ? path : absolute.string();
}

}  // namespace

nlohmann::ordered_json to_json(const PdfInfo& info)
{
    nlohmann::ordered_json json{{"name", info.name}, {"path", info.path}};
    if (info.source_label) {
        json["source_label"] = *info.source_label;
    }
    return json;
}

Result<std::optional<PdfInfo>> get_pdf_info(const app::AppHandle& app)
{
    auto path = app.state.require_current_pdf_path();
    if (!path) {
        return std::optional<PdfInfo>();
    }
    std::string name = std::filesystem::path(*path).filename().string();
    // A path with no file name part, such as "/" or one ending in a separator, is reported as
    // invalid.
    if (name.empty()) {
        return fail(AppError::io_message("Invalid file path."));
    }
    return PdfInfo{
        .name = std::move(name), .path = std::move(*path), .source_label = app.state.current_pdf_source_label()};
}

Result<void> set_pdf_path(const app::AppHandle& app, const std::string& path, pdf_intake::PdfSource source)
{
    // An empty path is not resolved against the working folder, so validation sees it empty.
    const std::string absolute = path.empty() ? path : absolute_path(path);
    if (auto valid = pdf_intake::validate_pdf_path(absolute); !valid) {
        return valid;
    }
    logging::info(kCommandsTarget,
                  "pdf path set: filename={} source={}",
                  std::filesystem::path(absolute).filename().string(),
                  pdf_intake::pdf_source_name(source));
    // State changes only after validation has passed. The old label and Drive origin are dropped
    // so they do not describe the new file.
    app.state.set_current_pdf_path(absolute);
    app.state.set_pdf_source_label(std::nullopt);
    app.state.clear_drive_origin();
    app.events.emit(pdf_intake::kPdfChangedEvent, nullptr);
    return {};
}

Result<void> clear_pdf_path(const app::AppHandle& app)
{
    app.state.clear_current_pdf();
    app.state.clear_drive_origin();
    app.events.emit(pdf_intake::kPdfChangedEvent, nullptr);
    return {};
}

}  // namespace quillbird::fill
