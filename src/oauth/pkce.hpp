// PKCE (RFC 7636, method S256) for the browser sign-ins.
#pragma once

#include <string>
#include <string_view>

namespace quillbird::oauth {

struct PkcePair
{
    std::string code_verifier;   // 96 random alphanumerics; never leaves the flow that made it
    std::string code_challenge;  // unpadded base64url of the verifier's SHA-256, 43 characters
};

PkcePair generate_pkce();

// The S256 challenge of a verifier.
std::string pkce_challenge(std::string_view verifier);

}  // namespace quillbird::oauth
