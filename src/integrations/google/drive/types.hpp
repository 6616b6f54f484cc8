// Records of the Google Drive integration that other areas hold or pass on.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillbird::integrations::google::drive {

// Drive's ids and resource keys: letters, digits, "_" and "-", at least one. Ids that arrive in links are held to it.
bool is_drive_id(std::string_view text);

// A Drive "Open with" request, kept pending until the front end takes it.
struct DriveOpenWithRequest
{
    std::string file_id;
    std::string user_id;  // the Google account the file was opened from
    std::optional<std::string> resource_key;

    bool operator==(const DriveOpenWithRequest&) const = default;
};

// {"fileId": ..., "userId": ..., "resourceKey": ... or null}: the event payload and the command result.
nlohmann::ordered_json to_json(const DriveOpenWithRequest& request);

}  // namespace quillbird::integrations::google::drive
