/*
 * Turns clock readings into whole Unix seconds and works out a token's stored expiry. Overflow and
 * underflow are clamped rather than wrapped, and a malformed stored value gives nothing instead of
 * an error.
 */
#include "secrets/token_expiry.hpp"

#include <limits>

namespace quillbird::secrets {

std::optional<std::uint64_t> unix_seconds(std::chrono::system_clock::time_point moment)
{
    if (moment < std::chrono::system_clock::time_point{}) {
        return std::nullopt;
    }
    // floor drops the fraction: 1.9 s after the epoch gives 1.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count();
    return static_cast<std::uint64_t>(seconds);
}

std::uint64_t early_expiry(std::uint64_t now, std::uint64_t lifetime)
{
    constexpr auto kLargest = std::numeric_limits<std::uint64_t>::max();
    // The overflow test runs before adding: with now = max - 10 and lifetime 100, end becomes max
    // instead of wrapping to 89.
    const std::uint64_t end = lifetime > kLargest - now ? kLargest : now + lifetime;
    // end 1000 gives 970; end 20 gives 0 instead of wrapping below zero.
    return end < kExpiryMarginSeconds ? 0 : end - kExpiryMarginSeconds;
}

std::optional<std::uint64_t> stored_expiry(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // A signed integer is accepted only when it is not negative, so -5 gives nothing.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

}  // namespace quillbird::secrets
