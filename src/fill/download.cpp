#include "fill/download.hpp"

#include "api/service_client.hpp"
#include "app/app_state.hpp"
#include "fill/blocking.hpp"
#include "fill/current_pdf.hpp"
#include "fill/new_file.hpp"
#include "logging/log.hpp"

#include <fmt/format.h>

namespace quillbird::fill {
namespace {

constexpr std::string_view kSaveFailed = "Could not save the filled PDF. Please check your disk space and try again.";
constexpr std::string_view kPdfSignature = "%PDF-";

bool is_taken(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::status(path, error)) && !error;
}

struct SplitName
{
    std::string stem;
    std::optional<std::string> extension;
};

SplitName split_file_name(std::string_view file_name)
{
    const std::string last = std::filesystem::path(file_name).filename().string();
    if (last.empty() || last == "..") {
        return {std::string(file_name), std::nullopt};
    }
    const auto dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {last, std::nullopt};
    }
    return {last.substr(0, dot), last.substr(dot + 1)};
}

Result<std::string> pdf_of_session(const app::AppHandle& app, const std::string& session_id)
{
    if (auto submitted = app.state.fill_session_pdf(session_id)) {
        return std::move(*submitted);
    }
    return app.state.require_current_pdf_path();
}

// A service fault could hand back an error page or nothing; only a PDF becomes a file.
Result<void> check_is_pdf(std::string_view body)
{
    if (!body.starts_with(kPdfSignature)) {
        return fail(AppError::api(std::string(api::kFilledPdfDownloadMessage),
                                  body.empty() ? "the answer's body is empty" : "the answer's body is not a PDF"));
    }
    return {};
}

Result<std::string> save_beside(const app::AppHandle& app, const std::filesystem::path& pdf_path, std::string bytes)
{
    const std::filesystem::path folder = pdf_path.parent_path();
    const std::string name = filled_file_name(pdf_path);
    auto saved = on_blocking_pool(app.runtime, [&folder, &name, bytes = std::move(bytes)] {
        return save_new_file(folder, bytes, [&] { return unique_save_path(folder, name); });
    });
    if (!saved) {
        return fail(AppError::io(std::string(kSaveFailed), kBackgroundTaskFailed));
    }
    if (!*saved) {
        return fail(AppError::io(std::string(kSaveFailed), saved->error()));
    }
    return (*saved)->string();
}

}  // namespace

boost::asio::awaitable<Result<api::SessionStatus>> check_status(const app::AppHandle& app,
                                                                const std::string& session_id)
{
    auto status = co_await api::fetch_session_status(app, session_id);
    if (status) {
        logging::debug(
            kCommandsTarget, "poll status session_id={} status={}", session_id, status->status.value_or("pending"));
    }
    co_return status;
}

boost::asio::awaitable<Result<std::string>> download_filled(const app::AppHandle& app, const std::string& session_id)
{
    auto pdf_path = pdf_of_session(app, session_id);
    if (!pdf_path) {
        co_return fail(std::move(pdf_path.error()));
    }
    auto bytes = co_await api::fetch_filled_pdf(app, session_id);
    if (!bytes) {
        co_return fail(std::move(bytes.error()));
    }
    if (auto pdf = check_is_pdf(*bytes); !pdf) {
        co_return fail(std::move(pdf.error()));
    }
    auto saved = save_beside(app, *pdf_path, std::move(*bytes));
    if (saved) {
        logging::info(kCommandsTarget, "filled pdf saved path={}", *saved);
    }
    co_return saved;
}

std::filesystem::path unique_save_path(const std::filesystem::path& folder, std::string_view file_name)
{
    std::filesystem::path candidate = folder / std::filesystem::path(file_name);
    if (!is_taken(candidate)) {
        return candidate;
    }
    const SplitName split = split_file_name(file_name);
    const std::string suffix = split.extension ? fmt::format(".{}", *split.extension) : std::string();
    for (std::uint64_t n = 1;; ++n) {
        candidate = folder / fmt::format("{}_{}{}", split.stem, n, suffix);
        if (!is_taken(candidate)) {
            return candidate;
        }
    }
}

std::string filled_file_name(const std::filesystem::path& pdf_path)
{
    return fmt::format("{}_filled.pdf", pdf_path.stem().string());
}

}  // namespace quillbird::fill
