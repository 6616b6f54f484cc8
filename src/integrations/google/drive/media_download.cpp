/*
 * Streams the Drive media answer into a NewFile through a BodySink. download_drive_media builds
 * the request afresh for each retry attempt and points every attempt at one shared NewFileSink.
 * When the send returns, the sink's recorded failure, the send error and the body error are
 * checked in that order. Only then does publish move the file to its free name.
 */
#include "integrations/google/drive/media_download.hpp"

#include "config/endpoints.hpp"
#include "fill/download.hpp"
#include "fill/new_file.hpp"
#include "integrations/google/retry_middleware.hpp"
#include "integrations/google/service.hpp"

namespace quillbird::integrations::google::drive {
namespace {

// Receives a 2xx body into a new file; keeps the first failure so the caller can tell it from a network one.
class NewFileSink final : public api::BodySink
{
public:
    explicit NewFileSink(const MediaDownload& download)
        : download_(download)
    {}

    // The temporary file is created only when a body starts, so an answer without one leaves
    // nothing behind. If begin runs again, emplace first drops the earlier file. content_length
    // may be absent, and the first report carries 0 bytes.
    bool begin(const api::ResponseHead& head) override
    {
        auto file = fill::NewFile::create_in(download_.folder);
        if (!file) {
            return stop(AppError::io(std::string(kSaveFailedMessage), file.error()));
        }
        file_.emplace(std::move(*file));
        total_ = head.content_length;
        report();
        return true;
    }

    // Empty chunks skip both the cancel check and the report. The cancel is checked before each
    // append, so a chunk that arrives after a cancel is never written. downloaded_ counts only
    // bytes actually appended.
    bool write(std::string_view chunk) override
    {
        if (chunk.empty()) {
            return true;
        }
        if (!go_on()) {
            return false;
        }
        if (auto written = file_->append(chunk); !written) {
            return stop(AppError::io(std::string(kSaveFailedMessage), written.error()));
        }
        downloaded_ += chunk.size();
        report();
        return true;
    }

    // Also asked while no byte arrives, so a cancel ends a stalled body too.
    bool go_on() override
    {
        if (download_.cancel && download_.cancel->load()) {
            return stop(AppError::io_message(std::string(kDownloadCanceledMessage)));
        }
        return true;
    }

    const std::optional<AppError>& failure() const { return failure_; }

    // No file here means begin never ran. UniqueSavePath hands publish candidate names in turn,
    // such as "report.pdf", then "report_1.pdf", "report_2.pdf", until one is free.
    Result<std::filesystem::path> publish()
    {
        if (!file_) {
            return fail(AppError::io(std::string(kSaveFailedMessage), "the answer's body never started"));
        }
        fill::UniqueSavePath names(download_.folder, download_.file_name);
        auto published = file_->publish([&names] { return names.next(); });
        if (!published) {
            return fail(AppError::io(std::string(kSaveFailedMessage), published.error()));
        }
        return std::move(*published);
    }

private:
    // Dropping the unpublished file removes it.
    bool stop(AppError error)
    {
        // The first failure is kept, and returning false stops the transfer.
        failure_ = std::move(error);
        file_.reset();
        return false;
    }

    void report() const
    {
        if (download_.report) {
            download_.report(downloaded_, total_);
        }
    }

    // Held by reference, so the sink must not outlive the MediaDownload. In download_drive_media
    // both last for the whole call.
    const MediaDownload& download_;
    std::optional<fill::NewFile> file_;
    std::optional<std::uint64_t> total_;
    std::uint64_t downloaded_ = 0;
    std::optional<AppError> failure_;
};

}  // namespace

boost::asio::awaitable<Result<std::filesystem::path>> download_drive_media(const app::AppHandle& app,
                                                                           const api::HttpClient& client,
                                                                           const std::string& access_token,
                                                                           const MediaDownload& download)
{
    // One sink serves every attempt: build captures it by reference, and each request points at
    // it.
    NewFileSink sink(download);
    const std::string& api_base = app.endpoints.google_drive_api;
    // Named, not a temporary of the co_await: GCC 12 mishandles temporaries that live across a suspension.
    const std::function<Result<api::HttpRequest>()> build = [&]() -> Result<api::HttpRequest> {
        auto request = build_drive_media_request(api_base, download.file_id, download.resource_key, access_token);
        // The stall limit bounds each quiet stretch of the body, not the whole download.
        request.timeouts.stall = download.stall_limit;
        request.sink = &sink;
        return request;
    };
    auto response = co_await send_google_with_retry(app, kGoogleDrive, client, kDriveRetry, access_token, build);
    // First: a sink that stopped the transfer, even before the answer came, says why.
    if (sink.failure()) {
        co_return fail(*sink.failure());
    }
    if (!response) {
        co_return fail(std::move(response.error()));
    }
    if (response->body_error) {
        // A body that was cut off or stalled is never published; dropping the sink on return
        // removes its temporary file.
        co_return fail(AppError::integration(std::string(kDownloadFailedMessage), response->body_error->text));
    }
    co_return sink.publish();
}

}  // namespace quillbird::integrations::google::drive
