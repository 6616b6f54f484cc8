// The current PDF as the front end reads, sets and clears it.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "pdf_intake/pdf_source.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillbird::fill {

inline constexpr std::string_view kCommandsTarget = "quillbird_desktop_lib::api::commands";

struct PdfInfo
{
    std::string name;
    std::string path;
    std::optional<std::string> source_label;  // left out of the JSON when absent
};

nlohmann::ordered_json to_json(const PdfInfo& info);

// Nothing when no PDF is current. The file itself is not looked at.
Result<std::optional<PdfInfo>> get_pdf_info(const app::AppHandle& app);

// Validates the path (made absolute against the working folder first), makes it current without label or
// Drive origin, and emits "pdf-changed".
Result<void> set_pdf_path(const app::AppHandle& app, const std::string& path, pdf_intake::PdfSource source);

// Empties the current PDF and emits "pdf-changed", also when nothing was loaded.
Result<void> clear_pdf_path(const app::AppHandle& app);

}  // namespace quillbird::fill
