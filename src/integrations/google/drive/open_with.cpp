/*
 * Turns a "drive-open" deep link into a DriveOpenWithRequest, stores it as the pending request in
 * app state and emits it as an event. read_request pulls the query parameters and checks the ids.
 * handle_drive_open_deep_link logs and drops any link that read_request rejects.
 */
#include "integrations/google/drive/open_with.hpp"

#include "app/app_state.hpp"
#include "integrations/google/drive/types.hpp"
#include "logging/log.hpp"
#include "oauth/query_param.hpp"

#include <algorithm>
#include <optional>

namespace quillbird::integrations::google::drive {
namespace {

std::optional<DriveOpenWithRequest> read_request(std::string_view link)
{
    auto file_id = oauth::query_param(link, "fileId");
    if (!file_id || !is_drive_id(*file_id)) {
        return std::nullopt;
    }
    auto user_id = oauth::query_param(link, "userId");
    // userId only has to be present; an empty value is accepted.
    if (!user_id) {
        return std::nullopt;
    }
    auto resource_key = oauth::query_param(link, "resourceKey");
    // An empty resourceKey counts as none, so "resourceKey=" passes, while any other value that is
    // not a Drive id rejects the whole link.
    if (resource_key && resource_key->empty()) {
        resource_key.reset();
    }
    if (resource_key && !is_drive_id(*resource_key)) {
        return std::nullopt;
    }
    return DriveOpenWithRequest{
        .file_id = std::move(*file_id), .user_id = std::move(*user_id), .resource_key = std::move(resource_key)};
}

}  // namespace

void handle_drive_open_deep_link(const app::AppHandle& app, const boost::urls::url_view& url)
{
    const auto request = read_request(url.buffer());
    if (!request) {
        logging::error(kOpenWithLogTarget, "could not parse drive-open deep link");
        return;
    }
    logging::info(kOpenWithLogTarget, "drive open-with received fileId={}", request->file_id);
    // The request is stored before the event is emitted, so it is already pending when the event
    // goes out.
    app.state.set_pending_drive_open(*request);
    app.events.emit(kOpenWithRequestEvent, to_json(*request));
}

}  // namespace quillbird::integrations::google::drive
