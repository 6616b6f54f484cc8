#include "fakes/google_drive.hpp"

#include "fakes/serving_thread.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>

namespace quillbird::fakes {
namespace {

constexpr std::string_view kApiPath = "/drive/v3";
constexpr std::string_view kUploadPath = "/upload/drive/v3";

void answer_error(httplib::Response& response, int status, std::string_view reason)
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

    int port() const { return serving_.port(); }

    void add_file(const std::string& id, DriveFile file)
    {
        std::lock_guard lock(mutex_);
        files_[id] = std::move(file);
    }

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
        if (failure_ != 0) {
            answer_error(response, failure_, "scripted failure");
            return false;
        }
        const std::string authorization = request.get_header_value("Authorization");
        const std::string token = authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
        const bool good = options_.accepts_access_token ? options_.accepts_access_token(token) : !token.empty();
        if (!good) {
            answer_error(response, 401, "Invalid Credentials");
        }
        return good;
    }

    void file(const httplib::Request& request, httplib::Response& response)
    {
        std::lock_guard lock(mutex_);
        if (!admitted(request, response)) {
            return;
        }
        const std::string id = request.matches[1];
        const auto found = files_.find(id);
        const bool key_matches = found != files_.end()
                                 && (!found->second.resource_key
                                     || request.get_header_value("X-Goog-Drive-Resource-Keys")
                                            == fmt::format("{}/{}", id, *found->second.resource_key));
        if (!key_matches) {
            answer_error(response, 404, fmt::format("File not found: {}.", id));
            return;
        }
        if (request.get_param_value("alt") == "media") {
            response.set_content(found->second.content, "application/pdf");
        } else {
            response.set_content(nlohmann::json{{"name", found->second.name}}.dump(), "application/json");
        }
    }

    void upload(const httplib::Request& request, httplib::Response& response)
    {
        std::lock_guard lock(mutex_);
        if (!admitted(request, response)) {
            return;
        }
        const auto metadata = nlohmann::json::parse(request.get_file_value("metadata").content, nullptr, false);
        if (request.get_param_value("uploadType") != "multipart" || !request.has_file("file") || !metadata.is_object()
            || !metadata.contains("name") || !metadata["name"].is_string()) {
            answer_error(response, 400, "Bad Request");
            return;
        }
        const auto& file = request.get_file_value("file");
        DriveUpload upload{.name = metadata["name"].get<std::string>(),
                           .parents = metadata.value("parents", std::vector<std::string>{}),
                           .file_name = file.filename,
                           .content = file.content};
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
    int failure_ = 0;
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

}  // namespace quillbird::fakes
