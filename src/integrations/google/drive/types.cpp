#include "integrations/google/drive/types.hpp"

namespace quillbird::integrations::google::drive {

nlohmann::ordered_json to_json(const DriveOpenWithRequest& request)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["fileId"] = request.file_id;
    out["userId"] = request.user_id;
    out["resourceKey"] = request.resource_key ? nlohmann::ordered_json(*request.resource_key) : nullptr;
    return out;
}

}  // namespace quillbird::integrations::google::drive
