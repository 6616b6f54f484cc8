/*
 * Builds the authorized GET requests for a Drive file's contents and for its name, and decodes the
 * reply to the name request. Both builders go through drive_get, which sets the bearer token, the
 * timeouts and, when there is a resource key, the resource-keys header. The two builders differ
 * only in the URL query and the kind of timeout. decode_file_metadata requires a JSON object that
 * carries a text name.
 */
#include "integrations/google/drive/client.hpp"

#include "api/path_segment.hpp"

#include <fmt/format.h>

#include <array>

namespace quillbird::integrations::google::drive {
namespace {

// The only field decoded, read by index 0 below; it matches the fields=name query in the metadata
// URL.
constexpr std::array<std::string_view, 1> kFileMetadataKeys{"name"};

api::HttpRequest drive_get(std::string url,
                           std::string_view file_id,
                           const std::optional<std::string>& resource_key,
                           std::string_view access_token,
                           api::Timeouts timeouts)
{
    api::HttpRequest request;
    request.method = api::Method::Get;
    request.url = std::move(url);
    request.add_bearer_auth(access_token);
    request.timeouts = timeouts;
    add_resource_keys_header(request, file_id, resource_key);
    return request;
}

}  // namespace

api::HttpRequest build_drive_media_request(std::string_view drive_api_base,
                                           std::string_view file_id,
                                           const std::optional<std::string>& resource_key,
                                           std::string_view access_token)
{
    // The file id goes through path_segment before it enters the path, and alt=media asks for the
    // file's contents rather than its metadata.
    return drive_get(fmt::format("{}/files/{}?alt=media", drive_api_base, api::path_segment(file_id)),
                     file_id,
                     resource_key,
                     access_token,
                     api::Timeouts::long_transfer(kMediaTimeout, kMediaTimeout));
}

api::HttpRequest build_drive_metadata_request(std::string_view drive_api_base,
                                              std::string_view file_id,
                                              const std::optional<std::string>& resource_key,
                                              std::string_view access_token)
{
    // A whole-exchange limit suits this request, whose reply carries only the name.
    return drive_get(fmt::format("{}/files/{}?fields=name", drive_api_base, api::path_segment(file_id)),
                     file_id,
                     resource_key,
                     access_token,
                     api::Timeouts::whole_exchange(kMetadataTimeout));
}

void add_resource_keys_header(api::HttpRequest& request,
                              std::string_view file_id,
                              const std::optional<std::string>& resource_key)
{
    if (resource_key) {
        // The header value is the file id and key joined by a slash, so file abc with key xyz
        // gives abc/xyz. No header is added when there is no key.
        request.add_header(std::string(kResourceKeysHeader), fmt::format("{}/{}", file_id, *resource_key));
    }
}

api::json::Decoded<FileMetadata> decode_file_metadata(std::string_view body)
{
    auto parsed = api::json::parse_strict(body);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    // Any other kind of JSON value, such as an array, is refused with its type name in the
    // message.
    if (!parsed->is_object()) {
        return std::unexpected(fmt::format("expected an object, found {}", parsed->type_name()));
    }
    auto fields = api::json::RecordFields::read(*parsed, kFileMetadataKeys);
    if (!fields) {
        return std::unexpected(std::move(fields.error()));
    }
    auto name = api::json::required_text(fields->get(0), kFileMetadataKeys[0]);
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    return FileMetadata{.name = std::move(*name)};
}

}  // namespace quillbird::integrations::google::drive
