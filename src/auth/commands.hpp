// The sign-in commands of the dispatcher.
#pragma once

#include "app/dispatcher.hpp"

#include <vector>

namespace quillbird::auth {

// start_oauth_flow (async), cancel_oauth_flow (sync), get_auth_status (async), refresh_access_token (async) and
// logout (sync); none takes an argument from the call.
std::vector<app::Handler> commands();

}  // namespace quillbird::auth
