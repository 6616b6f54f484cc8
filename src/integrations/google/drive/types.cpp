/*
 * Checks Drive ids by their character set and turns open-with requests into JSON.
 */
#include "integrations/google/drive/types.hpp"

#include <algorithm>

namespace quillbird::integrations::google::drive {
namespace {

bool is_id_character(char c)
{
    // ASCII only: "1a_B-2" passes; "a.b", "a b" and any non-ASCII byte fail.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool is_drive_id(std::string_view text)
{
    // The empty check is needed because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), is_id_character);
}

nlohmann::ordered_json to_json(const DriveOpenWithRequest& request)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["fileId"] = request.file_id;
    out["userId"] = request.user_id;
    // An absent resource key is written as null.
    out["resourceKey"] = request.resource_key ? nlohmann::ordered_json(*request.resource_key) : nullptr;
    return out;
}

}  // namespace quillbird::integrations::google::drive
