// The acceptance rule for a candidate PDF.
#pragma once

#include "error/app_error.hpp"

#include <string_view>

namespace quillbird::pdf_intake {

// Accepts a path the file system knows (any kind of entry) whose extension is "pdf" in any ASCII case.
// Errors are io errors without diagnostic, and nothing is logged.
Result<void> validate_pdf_path(std::string_view path);

}  // namespace quillbird::pdf_intake
