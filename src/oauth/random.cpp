#include "oauth/random.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace quillbird::oauth {
namespace {

// The largest multiple of 62 that fits a byte: bytes at or above it would favour the first symbols.
constexpr unsigned kUnbiasedLimit = 256 - (256 % kAlphanumeric.size());

void fill_random(std::array<std::uint8_t, 64>& bytes)
{
    // OpenSSL keeps one generator per thread. A generator that cannot be seeded leaves no safe way to
    // make a state or a verifier, so the process stops rather than hand out guessable values.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::abort();
    }
}

}  // namespace

std::string random_alphanumeric(std::size_t n)
{
    std::string result;
    result.reserve(n);
    std::array<std::uint8_t, 64> bytes{};
    while (result.size() < n) {
        fill_random(bytes);
        for (const std::uint8_t byte : bytes) {
            if (byte >= kUnbiasedLimit) {
                continue;
            }
            result.push_back(kAlphanumeric[byte % kAlphanumeric.size()]);
            if (result.size() == n) {
                break;
            }
        }
    }
    return result;
}

}  // namespace quillbird::oauth
