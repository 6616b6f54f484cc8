// Expiry times of stored tokens: whole seconds since the Unix epoch, kept 30 seconds before the announced end.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace quillbird::secrets {

// Renewing this long before the announced end keeps a request from racing the token's last moments.
inline constexpr std::uint64_t kExpiryMarginSeconds = 30;

// Whole seconds since the Unix epoch, fractions dropped; nothing for a moment before the epoch.
std::optional<std::uint64_t> unix_seconds(std::chrono::system_clock::time_point moment);

// The expiry to store for a token granted `lifetime` seconds at `now`: the sum saturates at the largest 64-bit
// value, and taking the margin off stops at 0.
std::uint64_t early_expiry(std::uint64_t now, std::uint64_t lifetime);

// A stored expiry: a non-negative JSON integer that fits in 64 bits, else nothing (a fraction, a negative number,
// any other type).
std::optional<std::uint64_t> stored_expiry(const nlohmann::json& value);

}  // namespace quillbird::secrets
