/*
 * Decodes a token reply in a fixed order: a strict JSON parse, then RecordFields picks out the
 * four known keys, then each field is checked in turn, and the first failure is returned
 * unchanged. is_bearer is a separate check that read_token_response applies to the decoded token
 * type.
 */
#include "auth/token_response.hpp"

#include "text/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quillbird::auth {
namespace {

using api::json::Decoded;
using api::json::Json;

constexpr std::array<std::string_view, 4> kTokenResponseKeys{
    "access_token", "expires_in", "refresh_token", "token_type"};

}  // namespace

Decoded<TokenResponse> decode_token_response(std::string_view body)
{
    const auto parsed = api::json::parse_strict(body);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    const auto fields = api::json::RecordFields::read(*parsed, kTokenResponseKeys);
    if (!fields) {
        return std::unexpected(fields.error());
    }
    // The indices passed to get follow the order of kTokenResponseKeys, so reordering that array
    // means changing every index here.
    auto access_token = api::json::required_text(fields->get(0), kTokenResponseKeys[0]);
    if (!access_token) {
        return std::unexpected(access_token.error());
    }
    const auto expires_in = api::json::required_u64(fields->get(1), kTokenResponseKeys[1]);
    if (!expires_in) {
        return std::unexpected(expires_in.error());
    }
    auto refresh_token = api::json::required_text(fields->get(2), kTokenResponseKeys[2]);
    if (!refresh_token) {
        return std::unexpected(refresh_token.error());
    }
    auto token_type = api::json::required_text(fields->get(3), kTokenResponseKeys[3]);
    if (!token_type) {
        return std::unexpected(token_type.error());
    }
    return TokenResponse{.access_token = std::move(*access_token),
                         .expires_in = *expires_in,
                         .refresh_token = std::move(*refresh_token),
                         .token_type = std::move(*token_type)};
}

bool is_bearer(std::string_view token_type)
{
    // "BEARER" and "Bearer" pass; " bearer" with a leading space does not.
    return text::iequals_ascii(token_type, "bearer");
}

}  // namespace quillbird::auth
