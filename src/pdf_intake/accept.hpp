// A PDF that arrives from outside the window (a second launch): made current after asking, when one is loaded.
#pragma once

#include "app/app_handle.hpp"
#include "error/app_error.hpp"
#include "pdf_intake/pdf_source.hpp"

#include <string>

namespace quillbird::pdf_intake {

inline constexpr std::string_view kPdfChangedEvent = "pdf-changed";

// Validates the path, asks "Replace current PDF?" when a PDF is loaded (anything but Yes changes nothing), makes
// it current, emits "pdf-changed" and brings the main window forward. Blocks on the question: main thread.
Result<void> accept_external_pdf(const app::AppHandle& app, const std::string& path, PdfSource source);

}  // namespace quillbird::pdf_intake
