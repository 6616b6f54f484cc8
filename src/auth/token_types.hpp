// The token endpoint's reply, as the sign-in keeps it.
#pragma once

#include <cstdint>
#include <string>

namespace quillbird::auth {

struct TokenResponse
{
    std::string access_token;
    std::uint64_t expires_in = 0;  // seconds from now
    std::string refresh_token;
    std::string token_type;  // not stored
};

}  // namespace quillbird::auth
