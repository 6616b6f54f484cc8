/*
 * Talks to Google's token endpoint. One form POST builder is shared by the code exchange and the
 * renewal; exchange_google_code sends it once and decodes the reply strictly.
 * check_google_token_response vets a decoded reply before callers store it. The decoder reads
 * fields in a fixed key order and stops at the first failure. Users see only fixed texts; the
 * transport's text survives just as a diagnostic.
 */
#include "integrations/google/token_client.hpp"

#include "config/build_config.hpp"
#include "text/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quillbird::integrations::google {
namespace {

using api::json::Decoded;

constexpr std::string_view kCouldNotConnect = "Could not connect to Google. Please check your internet connection.";
constexpr std::string_view kUnexpectedTokenType = "Google returned an unexpected token type. Please try again.";
constexpr std::string_view kMissingPermissions = "You did not grant access to all required permissions for {}. Please "
                                                 "reconnect and keep all permission checkboxes enabled.";

// The fields->get indices in the decoder depend on this order: 0 is access_token and 4 is scope,
// so reordering the array without changing them reads the wrong fields.
constexpr std::array<std::string_view, 5> kKeys{"access_token", "expires_in", "refresh_token", "token_type", "scope"};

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
    const auto expires_in = api::json::required_u64(fields->get(1), kKeys[1]);
    if (!expires_in) {
        return std::unexpected(expires_in.error());
    }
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

api::HttpRequest google_token_request(const config::Endpoints& endpoints,
                                      const FormPairs& form,
                                      std::chrono::milliseconds timeout)
{
    api::HttpRequest request;
    request.method = api::Method::Post;
    request.url = endpoints.google_token;
    request.body = api::form_body(form);
    // The timeout covers the whole exchange and defaults to 30 seconds.
    request.timeouts = api::Timeouts::whole_exchange(timeout);
    return request;
}

Result<GoogleTokenResponse> exchange_google_code(const api::HttpClient& client,
                                                 const config::Endpoints& endpoints,
                                                 std::string_view code,
                                                 std::string_view code_verifier,
                                                 std::string_view redirect_uri,
                                                 std::chrono::milliseconds timeout)
{
    const FormPairs form{{"code", std::string(code)},
                         {"client_id", std::string(config::kGoogleClientId)},
                         {"client_secret", std::string(config::kGoogleClientSecret)},
                         {"code_verifier", std::string(code_verifier)},
                         {"grant_type", "authorization_code"},
                         {"redirect_uri", std::string(redirect_uri)}};
    // Sent once, with no retry; when there is no answer, the transport's text is kept as the
    // diagnostic behind a fixed message.
    const auto outcome = client.send(google_token_request(endpoints, form, timeout));
    if (!outcome) {
        return fail(AppError::integration(std::string(kCouldNotConnect), outcome.error().text));
    }
    // A success status whose body was cut off is treated like a refusal: both give the
    // connection-failed text with no diagnostic.
    if (!outcome->is_success() || outcome->body_error) {
        return fail(AppError::integration_message(std::string(kConnectionFailed)));
    }
    auto reply = decode_google_token_response(outcome->body);
    if (!reply) {
        return fail(AppError::integration_message(std::string(kConnectionFailed)));
    }
    return std::move(*reply);
}

Result<void> check_google_token_response(const GoogleTokenResponse& reply, const GoogleServiceConfig& config)
{
    // Only ASCII letter case is ignored, so "Bearer" passes; any other type fails before the
    // scopes are looked at.
    if (!text::iequals_ascii(reply.token_type, "bearer")) {
        return fail(AppError::integration_message(std::string(kUnexpectedTokenType)));
    }
    // A reply with no scope is checked as an empty grant string.
    const std::string granted_scope = reply.scope.value_or("");
    const auto granted = text::split_at_ascii_spaces(granted_scope);
    for (const auto required : text::split_at_ascii_spaces(config.scopes)) {
        if (std::find(granted.begin(), granted.end(), required) == granted.end()) {
            // The one {} in the text takes the service name, such as "Google Drive".
            return fail(AppError::integration_message(fmt::format(fmt::runtime(kMissingPermissions), config.name)));
        }
    }
    return {};
}

}  // namespace quillbird::integrations::google
