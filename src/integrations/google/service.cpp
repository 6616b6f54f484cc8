/*
 * Serialises a service status for the front end, with a JSON null as email when none is stored.
 */
#include "integrations/google/service.hpp"

namespace quillbird::integrations::google {

nlohmann::ordered_json to_json(const GoogleServiceStatus& status)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["connected"] = status.connected;
    out["email"] = status.email ? nlohmann::ordered_json(*status.email) : nullptr;
    return out;
}

}  // namespace quillbird::integrations::google
