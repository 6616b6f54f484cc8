#include "pdf_intake/pdf_path.hpp"

#include "text/ascii.hpp"

#include <filesystem>
#include <string>

namespace quillbird::pdf_intake {

namespace {

bool has_pdf_extension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string::npos || dot == 0) {
        return false;
    }
    return text::iequals_ascii(std::string_view(name).substr(dot + 1), "pdf");
}

}  // namespace

Result<void> validate_pdf_path(std::string_view path)
{
    const std::filesystem::path candidate(path);
    std::error_code error;
    const auto status = std::filesystem::status(candidate, error);
    if (path.empty() || error || !std::filesystem::exists(status)) {
        return fail(AppError::io_message("The selected file does not exist."));
    }
    if (!has_pdf_extension(candidate)) {
        return fail(AppError::io_message("Only PDF files are supported."));
    }
    return {};
}

}  // namespace quillbird::pdf_intake
