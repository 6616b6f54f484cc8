/*
 * Saves a fill session's filled PDF beside the PDF it came from. download_filled finds that PDF
 * and streams the answer's body into FilledPdfSink. Only then does it publish the file, on the
 * blocking pool, under a free name from UniqueSavePath. The sink creates a temporary NewFile once
 * the body starts with "%PDF-" and keeps its first failure, which is reported ahead of the fetch's
 * own error. check_status only logs and forwards the polled status.
 */
#include "fill/download.hpp"

#include "api/service_client.hpp"
#include "app/app_state.hpp"
#include "fill/blocking.hpp"
#include "fill/current_pdf.hpp"
#include "fill/new_file.hpp"
#include "logging/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace quillbird::fill {
namespace {

constexpr std::string_view kSaveFailed = "Could not save the filled PDF. Please check your disk space and try again.";
constexpr std::string_view kPdfSignature = "%PDF-";

struct SplitName
{
    std::string stem;
    std::optional<std::string> extension;
};

// "report.pdf" gives "report" and "pdf", and "archive.tar.gz" gives "archive.tar" and "gz".
// ".hidden" has its dot at 0, so it keeps the whole name with no extension. A last part that is
// empty or ".." keeps the input whole.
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
    // A session submitted during this run keeps its own PDF; otherwise the current PDF's path is
    // used.
    if (auto submitted = app.state.fill_session_pdf(session_id)) {
        return std::move(*submitted);
    }
    return app.state.require_current_pdf_path();
}

AppError not_a_pdf(std::string_view detail)
{
    return AppError::api(std::string(api::kFilledPdfDownloadMessage), std::string(detail));
}

// Receives the filled PDF into a new file of the folder as it arrives. A service fault could hand back an error
// page or nothing: the file is created only once the body has shown the PDF signature, so only a PDF becomes a
// file. Keeps the first failure so the caller can tell it from a network one.
class FilledPdfSink final : public api::BodySink
{
public:
    explicit FilledPdfSink(std::filesystem::path folder)
        : folder_(std::move(folder))
    {}

    bool begin(const api::ResponseHead&) override
    {
        // Clears everything from any earlier body, dropping and so removing an unfinished file, so
        // each answer is judged from its own first byte.
        file_.reset();
        signature_.clear();
        failure_.reset();
        return true;
    }

    bool write(std::string_view chunk) override
    {
        if (!file_) {
            // Example: "%P" is held, so missing is 3, and the chunk "DF-1.7" makes the signature
            // "%PDF-" and leaves "1.7" to write. The min keeps a chunk shorter than missing from
            // being over-trimmed.
            const std::size_t missing = kPdfSignature.size() - signature_.size();
            signature_.append(chunk.substr(0, missing));
            chunk.remove_prefix(std::min(missing, chunk.size()));
            // Only the prefix so far is checked, so a body starting "<htm" is refused on its first
            // chunk rather than after five bytes.
            if (!kPdfSignature.starts_with(signature_)) {
                return stop(not_a_pdf("the answer's body is not a PDF"));
            }
            if (signature_.size() < kPdfSignature.size()) {
                return true;
            }
            // The held signature bytes are written first; append then writes the rest of this
            // chunk.
            if (!create_file()) {
                return false;
            }
        }
        return append(chunk);
    }

    const std::optional<AppError>& failure() const { return failure_; }

    // Moves the complete file into place under the first free name the folder offers for `file_name`.
    Result<std::string> publish(const app::AppHandle& app, const std::string& file_name)
    {
        // No file here means the body was empty or shorter than the signature, such as "%PD". A
        // wrong prefix already stopped the sink and was reported before publish.
        if (!file_) {
            return fail(
                not_a_pdf(signature_.empty() ? "the answer's body is empty" : "the answer's body is not a PDF"));
        }
        const auto& folder = folder_;
        // The folder and name are captured by reference; on_blocking_pool waits on the task's
        // future, so they outlive it.
        auto published = on_blocking_pool(app.runtime, [this, &folder, &file_name] {
            UniqueSavePath names(folder, file_name);
            return file_->publish([&names] { return names.next(); });
        });
        // No value means the task threw; otherwise an error here is the move's own.
        if (!published) {
            return fail(AppError::io(std::string(kSaveFailed), kBackgroundTaskFailed));
        }
        if (!*published) {
            return fail(AppError::io(std::string(kSaveFailed), published->error()));
        }
        return (*published)->string();
    }

private:
    bool create_file()
    {
        auto file = NewFile::create_in(folder_);
        if (!file) {
            return stop(AppError::io(std::string(kSaveFailed), file.error()));
        }
        file_.emplace(std::move(*file));
        return append(signature_);
    }

    bool append(std::string_view bytes)
    {
        if (auto written = file_->append(bytes); !written) {
            return stop(AppError::io(std::string(kSaveFailed), written.error()));
        }
        return true;
    }

    // Dropping the unpublished file removes it.
    bool stop(AppError error)
    {
        failure_ = std::move(error);
        file_.reset();
        return false;
    }

    std::filesystem::path folder_;
    std::optional<NewFile> file_;
    std::string signature_;  // the body's first bytes, until they show the whole signature
    std::optional<AppError> failure_;
};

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
    const std::filesystem::path pdf(*pdf_path);
    FilledPdfSink sink(pdf.parent_path());
    auto fetched = co_await api::fetch_filled_pdf(app, session_id, sink);
    // A sink that stopped the transfer also cut its body: its own reason comes first.
    if (sink.failure()) {
        co_return fail(*sink.failure());
    }
    if (!fetched) {
        co_return fail(std::move(fetched.error()));
    }
    auto saved = sink.publish(app, filled_file_name(pdf));
    if (saved) {
        logging::info(kCommandsTarget, "filled pdf saved path={}", *saved);
    }
    co_return saved;
}

bool save_name_taken(const std::filesystem::path& path)
{
    // The link itself, not its target; an error other than "nothing there" counts as taken.
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

UniqueSavePath::UniqueSavePath(std::filesystem::path folder,
                               std::string_view file_name,
                               std::function<bool(const std::filesystem::path&)> taken)
    : folder_(std::move(folder))
    , file_name_(file_name)
    , taken_(std::move(taken))
{
    const SplitName split = split_file_name(file_name_);
    stem_ = split.stem;
    suffix_ = split.extension ? fmt::format(".{}", *split.extension) : std::string();
}

std::optional<std::filesystem::path> UniqueSavePath::next()
{
    // asked_ counts the names checked across all calls; once 5000 have been checked, next gives
    // nothing.
    while (asked_ < kMaxSaveNames) {
        auto name = candidate();
        // Counting before the check means a returned name is never offered again, and the next
        // call starts at the following number.
        ++asked_;
        if (!taken_(name)) {
            return name;
        }
    }
    return std::nullopt;
}

std::filesystem::path UniqueSavePath::candidate() const
{
    if (asked_ == 0) {
        return folder_ / std::filesystem::path(file_name_);
    }
    // For "a_filled.pdf" with asked_ at 2 this gives "a_filled_2.pdf"; "notes" gives "notes_2".
    return folder_ / fmt::format("{}_{}{}", stem_, asked_, suffix_);
}

std::string filled_file_name(const std::filesystem::path& pdf_path)
{
    // "scan.PDF" gives "scan_filled.pdf": the stem keeps its case, and the extension is always
    // ".pdf".
    return fmt::format("{}_filled.pdf", pdf_path.stem().string());
}

}  // namespace quillbird::fill
