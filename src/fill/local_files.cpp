/*
 * Opens a PDF with the system opener and reports file sizes, running each size lookup on the
 * blocking pool. open_file checks the path itself, then waits on a one-shot channel that the
 * opener's callback fills.
 */
#include "fill/local_files.hpp"

#include "browser_flow/one_shot.hpp"
#include "fill/blocking.hpp"
#include "fill/new_file.hpp"
#include "oauth/opener.hpp"
#include "pdf_intake/pdf_path.hpp"

#include <filesystem>

namespace quillbird::fill {
namespace {

bool is_openable_pdf(const std::filesystem::path& path)
{
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(path, error) && !error;
    return regular && pdf_intake::validate_pdf_path(path.string()).has_value();
}

}  // namespace

boost::asio::awaitable<Result<void>> open_file(const app::AppHandle& app, const std::string& path)
{
    const auto refused = fail(AppError::io_message("Could not open the file."));
    std::error_code error;
    const auto absolute = path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, error);
    if (path.empty() || error || !is_openable_pdf(absolute)) {
        co_return refused;
    }
    auto [sender, receiver] = browser_flow::make_one_shot<Result<void>>();
    app.opener.open_path(absolute.string(),
                         [sender = std::make_shared<decltype(sender)>(std::move(sender))](Result<void> opened) {
                             std::move(*sender).send(std::move(opened));
                         });
    const auto report = co_await receiver.receive(std::nullopt);
    // Only a received Result holding success counts. Any other alternative of the report, or an
    // error from the opener, gives the refusal.
    if (const auto* opened = std::get_if<Result<void>>(&report); opened && *opened) {
        co_return Result<void>();
    }
    co_return refused;
}

std::vector<std::optional<double>> get_file_sizes(const app::AppHandle& app, const std::vector<std::string>& paths)
{
    std::vector<std::optional<double>> sizes;
    sizes.reserve(paths.size());
    for (const auto& path : paths) {
        const auto size = on_blocking_pool(app.runtime, [&path] { return reported_size(path); });
        // A zero size is reported as null like an unreadable one, so an empty file shows no size.
        sizes.push_back(size && *size ? std::optional<double>(static_cast<double>(**size)) : std::nullopt);
    }
    return sizes;
}

}  // namespace quillbird::fill
