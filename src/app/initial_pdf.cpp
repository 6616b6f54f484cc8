#include "app/initial_pdf.hpp"

#include "pdf_intake/pdf_path.hpp"

namespace quillbird::app {

std::optional<std::string> initial_pdf_from_args(std::span<const std::string> args,
                                                 const std::filesystem::path& working_dir)
{
    if (args.size() < 2) {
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
