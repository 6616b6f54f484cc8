#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quillbird::app {

// The argument after the program path when it names an acceptable PDF, made absolute against `working_dir`;
// anything else (no argument, a missing file, another extension, a deep link, a name that is not UTF-8) is dropped
// silently.
// Later arguments are never looked at.
std::optional<std::string> initial_pdf_from_args(std::span<const std::string> args,
                                                 const std::filesystem::path& working_dir);

}  // namespace quillbird::app
