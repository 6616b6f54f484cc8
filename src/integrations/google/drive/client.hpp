// The Drive v3 requests: a file's content (media), its name (metadata) and the records they answer. Each request
// is built afresh for every attempt of the retry runner.
#pragma once

#include "api/http_client.hpp"
#include "api/strict_json.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::integrations::google::drive {

inline constexpr std::string_view kResourceKeysHeader = "X-Goog-Drive-Resource-Keys";

inline constexpr std::chrono::seconds kMetadataTimeout{30};
// A file's content may be large: its download is bounded by the wait for the answer's headers and by any stretch
// of this length without progress, not by a deadline.
inline constexpr std::chrono::seconds kMediaTimeout{120};

// The decoded answer of the metadata request.
struct FileMetadata
{
    std::string name;

    bool operator==(const FileMetadata&) const = default;
};

// GET "{drive_api_base}/files/{file_id}?alt=media" with the Bearer token and, when known, the resource key.
// The file id is percent-encoded as one path segment, so no id can move the request to another resource.
api::HttpRequest build_drive_media_request(std::string_view drive_api_base,
                                           std::string_view file_id,
                                           const std::optional<std::string>& resource_key,
                                           std::string_view access_token);

// GET "{drive_api_base}/files/{file_id}?fields=name", otherwise as the media request.
api::HttpRequest build_drive_metadata_request(std::string_view drive_api_base,
                                              std::string_view file_id,
                                              const std::optional<std::string>& resource_key,
                                              std::string_view access_token);

// Adds "X-Goog-Drive-Resource-Keys: {file_id}/{resource_key}" when a key is given. A value holding a control
// character never reaches the wire: the client refuses to form such a request.
void add_resource_keys_header(api::HttpRequest& request,
                              std::string_view file_id,
                              const std::optional<std::string>& resource_key);

// The whole body as one JSON object with a string "name"; other keys are ignored.
api::json::Decoded<FileMetadata> decode_file_metadata(std::string_view body);

}  // namespace quillbird::integrations::google::drive
