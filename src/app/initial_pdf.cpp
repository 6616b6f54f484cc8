#include "app/initial_pdf.hpp"

#include "pdf_intake/pdf_path.hpp"
#include "text/utf8.hpp"

namespace quillbird::app {

std::optional<std::string> initial_pdf_from_args(std::span<const std::string> args,
                                                 const std::filesystem::path& working_dir)
{
    // An argument that is not UTF-8 counts as absent: the page could not be told its name.
    if (args.size() < 2 || !text::is_utf8(args[1])) {
        return std::nullopt;
    }
    std::filesystem::path candidate(args[1]);
    if (candidate.is_relative()) {
        candidate = working_dir / candidate;
    }
    if (!pdf_intake::validate_pdf_path(candidate.string())) {
        return std::nullopt;
    }
    return candidate.string();
}

}  // namespace quillbird::app
