// The acceptance rule for a candidate PDF.
#pragma once

#include "error/app_error.hpp"

#include <string_view>

namespace quillbird::pdf_intake {

inline constexpr std::string_view kOnlyPdfMessage = "Only PDF files are supported.";

// Accepts a path the file system knows (any kind of entry) whose extension is "pdf" in any ASCII case.
// Errors are io errors without diagnostic, and nothing is logged.
Result<void> validate_pdf_path(std::string_view path);

// Whether a file name (one path component) ends in ".pdf" in any ASCII case after a non-empty stem.
bool has_pdf_extension(std::string_view file_name);

}  // namespace quillbird::pdf_intake
