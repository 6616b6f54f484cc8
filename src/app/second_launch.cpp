#include "app/second_launch.hpp"

#include "logging/log.hpp"
#include "pdf_intake/accept.hpp"

#include <filesystem>

namespace quillbird::app {

namespace {

// The second launch's working folder is where its relative arguments were typed.
std::string absolute_against(const std::string& argument, const std::string& working_dir)
{
    const std::filesystem::path path(argument);
    if (path.is_absolute() || working_dir.empty()) {
        return argument;
    }
    return (std::filesystem::path(working_dir) / path).string();
}

}  // namespace

void on_second_instance(const AppHandle& app,
                        DeepLinks& deep_links,
                        std::span<const std::string> args,
                        const std::string& working_dir)
{
    deep_links.handle_launch(args);
    if (args.size() < 2) {
        return;
    }
    const auto accepted = pdf_intake::accept_external_pdf(
        app, absolute_against(args[1], working_dir), pdf_intake::PdfSource::SingleInstance);
    if (!accepted) {
        logging::warn(logging::target::kApp, "failed to accept pdf from second instance: {}", accepted.error());
    }
}

}  // namespace quillbird::app
