/*
 * Makes the PKCE pair for a sign-in: a random verifier from random_alphanumeric, and its
 * challenge, which is the SHA-256 digest of the verifier text encoded as unpadded base64url.
 * generate_pkce draws the verifier and passes it to pkce_challenge, which chains sha256 into
 * base64url_unpadded. No state is kept between calls.
 */
#include "oauth/pkce.hpp"

#include "oauth/random.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace quillbird::oauth {
namespace {

constexpr std::size_t kVerifierLength = 96;
constexpr std::string_view kBase64UrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::string_view text)
{
    Sha256 digest{};
    unsigned int length = 0;
    // SHA-256 over memory fails only when the library itself is broken.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        std::abort();
    }
    return digest;
}

std::string base64url_unpadded(std::span<const std::uint8_t> bytes)
{
    std::string out;
    // Four output characters per three input bytes, rounded up; for the 32-byte digest this
    // reserves (128 + 2) / 3 = 43, exactly the unpadded length.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t at = 0;
    // Each full three-byte group becomes four characters, read as 6-bit slices from bit 18 down to
    // bit 0.
    for (; at + 3 <= bytes.size(); at += 3) {
        const std::uint32_t group = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(kBase64UrlAlphabet[(group >> shift) & 0x3F]);
        }
    }
    // A tail of one byte gives two characters and a tail of two bytes gives three, with no '='
    // added. The 32-byte digest leaves a tail of 2: ten groups make 40 characters, plus 3 gives
    // 43.
    const std::size_t rest = bytes.size() - at;
    if (rest > 0) {
        std::uint32_t group = bytes[at] << 16;
        if (rest == 2) {
            group |= bytes[at + 1] << 8;
        }
        out.push_back(kBase64UrlAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kBase64UrlAlphabet[(group >> 12) & 0x3F]);
        if (rest == 2) {
            out.push_back(kBase64UrlAlphabet[(group >> 6) & 0x3F]);
        }
    }
    return out;
}

}  // namespace

std::string pkce_challenge(std::string_view verifier)
{
    return base64url_unpadded(sha256(verifier));
}

PkcePair generate_pkce()
{
    std::string verifier = random_alphanumeric(kVerifierLength);
    std::string challenge = pkce_challenge(verifier);
    return PkcePair{.code_verifier = std::move(verifier), .code_challenge = std::move(challenge)};
}

}  // namespace quillbird::oauth
