/*
 * Checks a candidate PDF path: it must name an existing file-system entry, and its last component
 * must have a 'pdf' extension in any ASCII case.
 */
#include "pdf_intake/pdf_path.hpp"

#include "text/ascii.hpp"

#include <filesystem>
#include <string>

namespace quillbird::pdf_intake {

Result<void> validate_pdf_path(std::string_view path)
{
    const std::filesystem::path candidate(path);
    std::error_code error;
    const auto status = std::filesystem::status(candidate, error);
    // The status is taken with an error code, so a path that cannot be looked up returns the same
    // 'does not exist' error instead of throwing.
    if (path.empty() || error || !std::filesystem::exists(status)) {
        return fail(AppError::io_message("The selected file does not exist."));
    }
    if (!has_pdf_extension(candidate.filename().string())) {
        return fail(AppError::io_message(std::string(kOnlyPdfMessage)));
    }
    return {};
}

bool has_pdf_extension(std::string_view file_name)
{
    const auto dot = file_name.rfind('.');
    // '.pdf' alone has its dot at 0, so a name with no stem is refused. 'a.PDF' passes and
    // 'a.pdf.txt' does not.
    if (file_name == ".." || dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return text::iequals_ascii(file_name.substr(dot + 1), "pdf");
}

}  // namespace quillbird::pdf_intake
