// A stand-in for the Drive v3 API on 127.0.0.1: a file's name (fields=name) and content (alt=media), and the
// multipart upload. It serves the bearer tokens the Google stand-in issued, answers 401 to any other, and asks for
// a file's resource key when the file has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::fakes {

// How a file's content (alt=media) is sent. By default: at once, with its Content-Length.
struct MediaDelivery
{
    bool declare_length = true;  // false: chunked, without Content-Length
    std::size_t piece_size = 0;  // sent in pieces of this size, each flushed (0: one piece)
    bool hold_headers = false;   // wait for release_media() before answering at all: a stall before the headers
    std::optional<std::size_t> hold_after =
        std::nullopt;  // after this many bytes, wait for release_media(): a stall until then
    std::optional<std::size_t> drop_after = std::nullopt;  // after this many bytes, close the connection
    int status = 0;  // answer the content, not the name, with this status (0: serve)
};

struct DriveFile
{
    std::string name;
    std::string content;
    std::optional<std::string> resource_key;
    MediaDelivery media = {};
};

// One request for a file's name or content.
struct DriveFileRequest
{
    std::string file_id;
    bool media = false;
    std::optional<std::string> resource_keys;  // the X-Goog-Drive-Resource-Keys header

    bool operator==(const DriveFileRequest&) const = default;
};

// What one upload carried.
struct DriveUpload
{
    std::string name;
    std::vector<std::string> parents;
    std::string file_name;
    std::string content;
};

struct GoogleDriveOptions
{
    std::uint16_t port = 0;  // 0: the system picks one
    // Whether an access token is good; by default every non-empty one.
    std::function<bool(const std::string&)> accepts_access_token;
};

class GoogleDrive
{
public:
    explicit GoogleDrive(GoogleDriveOptions options = {});
    ~GoogleDrive();
    GoogleDrive(const GoogleDrive&) = delete;
    GoogleDrive& operator=(const GoogleDrive&) = delete;

    std::string base_url() const;    // "http://127.0.0.1:{port}"
    std::string api_url() const;     // "{base}/drive/v3"
    std::string upload_url() const;  // "{base}/upload/drive/v3"

    void add_file(const std::string& id, DriveFile file);
    // Answer this status to every Drive request from now on (0: serve again).
    void fail_with(int status);
    std::vector<DriveUpload> uploads() const;
    std::vector<DriveFileRequest> file_requests() const;
    // Lets every content held by `hold_after` go on.
    void release_media();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbird::fakes
