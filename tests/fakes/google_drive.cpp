#include "fakes/google_drive.hpp"

#include "fakes/serving_thread.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace quillbird::fakes {
namespace {

constexpr std::string_view kApiPath = "/drive/v3";
constexpr std::string_view kUploadPath = "/upload/drive/v3";

// Errors take Drive's shape: a JSON object "error" holding code and message.
void answer_drive_error(httplib::Response& response, int status, std::string_view reason)
{
    response.status = status;
    response.set_content(nlohmann::json{{"error", {{"code", status}, {"message", reason}}}}.dump(), "application/json");
}

}  // namespace

class GoogleDrive::Impl
{
public:
    explicit Impl(GoogleDriveOptions options)
        : options_(std::move(options))
    {
        server_.Get(std::string(kApiPath) + "/files/([^/]+)",
                    [this](const httplib::Request& request, httplib::Response& response) { file(request, response); });
        server_.Post(
            std::string(kUploadPath) + "/files",
            [this](const httplib::Request& request, httplib::Response& response) { upload(request, response); });
        serving_.start(server_, options_.port);
    }

    ~Impl()
    {
        // A content still held would keep the server from stopping.
        std::lock_guard lock(mutex_);
        // This body runs before any member is destroyed, so held handlers and content providers
        // wake while serving_ still exists and can then stop.
        stopping_ = true;
        released_.notify_all();
    }

    int port() const { return serving_.port(); }

    std::vector<DriveFileRequest> file_requests() const
    {
        std::lock_guard lock(mutex_);
        return file_requests_;
    }

    // Release is one-way: media_released_ is never reset, so every later hold passes without
    // waiting.
    void release_media()
    {
        std::lock_guard lock(mutex_);
        media_released_ = true;
        released_.notify_all();
    }

    void add_file(const std::string& id, DriveFile file)
    {
        std::lock_guard lock(mutex_);
        files_[id] = std::move(file);
    }

    // The status applies to every request until it is replaced, and 0 turns scripted failures off.
    void fail_with(int status)
    {
        std::lock_guard lock(mutex_);
        failure_ = status;
    }

    std::vector<DriveUpload> uploads() const
    {
        std::lock_guard lock(mutex_);
        return uploads_;
    }

private:
    // False (with the answer set) for a scripted failure or a token that is not good.
    bool admitted(const httplib::Request& request, httplib::Response& response) const
    {
        // Callers hold mutex_. The scripted status is answered before the token is looked at, so
        // even unauthenticated requests get it.
        if (failure_ != 0) {
            answer_drive_error(response, failure_, "scripted failure");
            return false;
        }
        const std::string authorization = request.get_header_value("Authorization");
        const std::string token = authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
        // Without an accepts_access_token callback, any non-empty bearer token is accepted.
        const bool good = options_.accepts_access_token ? options_.accepts_access_token(token) : !token.empty();
        if (!good) {
            answer_drive_error(response, 401, "Invalid Credentials");
        }
        return good;
    }

    void file(const httplib::Request& request, httplib::Response& response)
    {
        std::unique_lock lock(mutex_);
        const std::string id = request.matches[1];
        const bool media = request.get_param_value("alt") == "media";
        // Each GET is logged before admission, so refused and failing requests also appear in
        // file_requests.
        file_requests_.push_back(DriveFileRequest{
            .file_id = id,
            .media = media,
            .resource_keys = request.has_header("X-Goog-Drive-Resource-Keys")
                                 ? std::optional(request.get_header_value("X-Goog-Drive-Resource-Keys"))
                                 : std::nullopt});
        if (!admitted(request, response)) {
            return;
        }
        const auto found = files_.find(id);
        // A file with a resource key is served only when the header is exactly "id/key"; for id
        // abc and key k1 that is "abc/k1". An unknown id and a wrong key give the same 404.
        const bool key_matches = found != files_.end()
                                 && (!found->second.resource_key
                                     || request.get_header_value("X-Goog-Drive-Resource-Keys")
                                            == fmt::format("{}/{}", id, *found->second.resource_key));
        if (!key_matches) {
            answer_drive_error(response, 404, fmt::format("File not found: {}.", id));
            return;
        }
        // A media status set on the file fails only content downloads; metadata requests still
        // succeed.
        if (media && found->second.media.status != 0) {
            answer_drive_error(response, found->second.media.status, "scripted failure");
        } else if (media) {
            if (found->second.media.hold_headers) {
                // The wait releases mutex_, so release_media and other requests can proceed while
                // this response is held before any header is sent.
                wait_for_release(lock);
            }
            serve_content(found->second, response);
        } else {
            // The metadata answer holds only the name.
            response.set_content(nlohmann::json{{"name", found->second.name}}.dump(), "application/json");
        }
    }

    void serve_content(const DriveFile& file, httplib::Response& response)
    {
        // Copied because the provider runs after the handler has returned and its lock is gone,
        // when files_ may have changed.
        const MediaDelivery delivery = file.media;
        // With no shaping asked for, the whole content is set at once.
        if (delivery.declare_length && delivery.piece_size == 0 && !delivery.hold_after && !delivery.drop_after) {
            response.set_content(file.content, "application/pdf");
            return;
        }
        // The content is captured by value for the same reason. Returning false from the provider
        // ends the transfer unfinished, which is how drop_after cuts a download short.
        auto provide = [this, content = file.content, delivery](std::size_t offset, httplib::DataSink& sink) {
            if (delivery.hold_after && offset == *delivery.hold_after) {
                // A fresh lock is needed because the provider runs outside the handler's lock.
                std::unique_lock lock(mutex_);
                wait_for_release(lock);
            }
            if (delivery.drop_after && offset >= *delivery.drop_after) {
                return false;
            }
            if (offset >= content.size()) {
                sink.done();
                return true;
            }
            std::size_t end = delivery.piece_size == 0 ? content.size() : offset + delivery.piece_size;
            // Pieces are clipped at the hold and drop offsets, so some write ends exactly there.
            // For 1000 bytes, piece_size 300 and hold_after 400, the writes are 0-300 and 300-400,
            // then a wait at 400, then 400-700.
            for (const auto& boundary : {delivery.hold_after, delivery.drop_after}) {
                if (boundary && offset < *boundary) {
                    end = std::min(end, *boundary);
                }
            }
            end = std::min(end, content.size());
            return sink.write(content.data() + offset, end - offset);
        };
        // declare_length announces the full size even when drop_after cuts the body. Otherwise the
        // body is chunked and is closed by sink.done.
        if (delivery.declare_length) {
            response.set_content_provider(
                file.content.size(),
                "application/pdf",
                [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
        } else {
            response.set_chunked_content_provider("application/pdf", provide);
        }
    }

    void wait_for_release(std::unique_lock<std::mutex>& lock)
    {
        released_.wait(lock, [this] { return media_released_ || stopping_; });
    }

    void upload(const httplib::Request& request, httplib::Response& response)
    {
        std::lock_guard lock(mutex_);
        if (!admitted(request, response)) {
            return;
        }
        // Unparsable metadata becomes a discarded value that fails is_object, so it ends in a 400
        // rather than an exception.
        const auto metadata = nlohmann::json::parse(request.get_file_value("metadata").content, nullptr, false);
        if (request.get_param_value("uploadType") != "multipart" || !request.has_file("file") || !metadata.is_object()
            || !metadata.contains("name") || !metadata["name"].is_string()) {
            answer_drive_error(response, 400, "Bad Request");
            return;
        }
        const auto& file = request.get_file_value("file");
        DriveUpload upload{.name = metadata["name"].get<std::string>(),
                           .parents = metadata.value("parents", std::vector<std::string>{}),
                           .file_name = file.filename,
                           .content = file.content};
        // Ids number uploads from 1, so the first is uploaded-1. The upload is stored as a file
        // without a resource key, so a later GET can fetch it.
        const std::string id = fmt::format("uploaded-{}", uploads_.size() + 1);
        files_[id] = DriveFile{.name = upload.name, .content = upload.content, .resource_key = std::nullopt};
        uploads_.push_back(std::move(upload));
        response.set_content(nlohmann::json{{"kind", "drive#file"}, {"id", id}, {"name", files_[id].name}}.dump(),
                             "application/json");
    }

    GoogleDriveOptions options_;
    httplib::Server server_;

    mutable std::mutex mutex_;
    std::map<std::string, DriveFile> files_;
    std::vector<DriveUpload> uploads_;
    std::vector<DriveFileRequest> file_requests_;
    int failure_ = 0;
    std::condition_variable released_;
    bool media_released_ = false;
    bool stopping_ = false;
    ServingThread serving_;  // last: stops serving before the state above goes
};

GoogleDrive::GoogleDrive(GoogleDriveOptions options)
    : impl_(std::make_unique<Impl>(std::move(options)))
{}

GoogleDrive::~GoogleDrive() = default;

std::string GoogleDrive::base_url() const
{
    return fmt::format("http://127.0.0.1:{}", impl_->port());
}

std::string GoogleDrive::api_url() const
{
    return base_url() + std::string(kApiPath);
}

std::string GoogleDrive::upload_url() const
{
    return base_url() + std::string(kUploadPath);
}

void GoogleDrive::add_file(const std::string& id, DriveFile file)
{
    impl_->add_file(id, std::move(file));
}

void GoogleDrive::fail_with(int status)
{
    impl_->fail_with(status);
}

std::vector<DriveUpload> GoogleDrive::uploads() const
{
    return impl_->uploads();
}

std::vector<DriveFileRequest> GoogleDrive::file_requests() const
{
    return impl_->file_requests();
}

void GoogleDrive::release_media()
{
    impl_->release_media();
}

}  // namespace quillbird::fakes
