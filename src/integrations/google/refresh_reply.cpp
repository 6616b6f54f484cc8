/*
 * Turns a Google token-endpoint JSON body into a GoogleTokenResponse and checks that reply against
 * a service's config. Decoding is strict: the access token, expiry and token type are required,
 * while the refresh token and scope may be absent. The check requires a bearer token type
 * (compared case-insensitively) and every whitespace-separated scope in the config to appear in
 * the granted scope.
 */
#include "integrations/google/refresh_reply.hpp"

#include "text/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quillbird::integrations::google {
namespace {

using api::json::Decoded;
using api::json::Json;

// The position of each key matches its fields->get index below.
constexpr std::array<std::string_view, 5> kKeys{"access_token", "expires_in", "refresh_token", "token_type", "scope"};

// Missing, negative or fractional values fail. For example, 3599 passes, while -1 or 3599.5 gives
// the error.
Decoded<std::uint64_t> required_u64(const Json* value, std::string_view key)
{
    if (value == nullptr || !value->is_number_unsigned()) {
        return std::unexpected(fmt::format("`{}`: expected an unsigned 64-bit integer", key));
    }
    return value->get<std::uint64_t>();
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Splits on runs of whitespace, so "a  b " gives {"a", "b"} and never an empty word.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_space(text[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !is_space(text[at])) {
            ++at;
        }
        if (at > start) {
            found.push_back(text.substr(start, at - start));
        }
    }
    return found;
}

}  // namespace

Decoded<GoogleTokenResponse> decode_google_token_response(std::string_view body)
{
    const auto parsed = api::json::parse_strict(body);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    const auto fields = api::json::RecordFields::read(*parsed, kKeys);
    if (!fields) {
        return std::unexpected(fields.error());
    }
    auto access_token = api::json::required_text(fields->get(0), kKeys[0]);
    if (!access_token) {
        return std::unexpected(access_token.error());
    }
    const auto expires_in = required_u64(fields->get(1), kKeys[1]);
    if (!expires_in) {
        return std::unexpected(expires_in.error());
    }
    // Absent is allowed; only a value of the wrong type fails.
    auto refresh_token = api::json::optional_text(fields->get(2), kKeys[2]);
    if (!refresh_token) {
        return std::unexpected(refresh_token.error());
    }
    auto token_type = api::json::required_text(fields->get(3), kKeys[3]);
    if (!token_type) {
        return std::unexpected(token_type.error());
    }
    auto scope = api::json::optional_text(fields->get(4), kKeys[4]);
    if (!scope) {
        return std::unexpected(scope.error());
    }
    return GoogleTokenResponse{.access_token = std::move(*access_token),
                               .expires_in = *expires_in,
                               .refresh_token = std::move(*refresh_token),
                               .token_type = std::move(*token_type),
                               .scope = std::move(*scope)};
}

Result<void> check_google_token_response(const GoogleTokenResponse& reply, const GoogleServiceConfig& config)
{
    if (!text::iequals_ascii(reply.token_type, "bearer")) {
        return fail(AppError::integration_message("Google returned an unexpected token type. Please try again."));
    }
    // Copied so the views from words() point into storage that outlives the loop. A missing scope
    // becomes empty, which fails any non-empty requirement, while a config with no scopes always
    // passes.
    const std::string granted_scope = reply.scope.value_or(std::string());
    const auto granted = words(granted_scope);
    // Order, duplicates and extra granted scopes do not matter; every required word just has to
    // appear somewhere.
    for (const auto required : words(config.scopes)) {
        if (std::find(granted.begin(), granted.end(), required) == granted.end()) {
            return fail(AppError::integration_message(
                fmt::format("You did not grant access to all required permissions for {}. Please reconnect and keep "
                            "all permission checkboxes enabled.",
                            config.name)));
        }
    }
    return {};
}

}  // namespace quillbird::integrations::google
