// Random strings for CSRF states and PKCE verifiers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbird::oauth {

inline constexpr std::string_view kAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// n characters drawn uniformly from kAlphanumeric with the operating system seeded CSPRNG.
std::string random_alphanumeric(std::size_t n);

}  // namespace quillbird::oauth
