// The sign-in's own types.
#pragma once

#include <string>

namespace quillbird::auth {

// What the sign-in page hands back through the deep link: the authorization code.
struct OAuthCallbackParams
{
    std::string code;
};

}  // namespace quillbird::auth
