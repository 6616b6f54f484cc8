// The token endpoint of the sign-in site: the code exchange at the end of a sign-in and the renewal with the stored
// refresh token. Holds no tokens itself; they live in the token store.
#pragma once

#include "api/http_client.hpp"
#include "app/app_handle.hpp"
#include "auth/token_types.hpp"
#include "error/app_error.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbird::auth {

inline constexpr std::string_view kTokenClientLogTarget = "quillbird_desktop_lib::auth::token_client";

// A token endpoint that takes the connection and never answers must not hold a sign-in or a service call forever.
inline constexpr std::chrono::seconds kTokenRequestTimeout{30};

// Why a code exchange or a renewal failed.
class TokenClientError
{
public:
    enum class Kind
    {
        Network,              // no answer, or one cut off before its body was complete
        Http,                 // an answer outside 200-299
        MissingRefreshToken,  // nothing to renew with
        Parse,                // a complete body that is not a token reply, or not a bearer token
        Store,                // the token store failed reading the refresh token or saving the reply
    };

    static TokenClientError network(api::HttpError cause);
    static TokenClientError http(HttpStatus status);
    static TokenClientError missing_refresh_token();
    static TokenClientError parse();
    static TokenClientError store();

    Kind kind() const { return kind_; }

    // The answer's status; 0 unless the kind is Http.
    HttpStatus status() const { return status_; }

    // The client's text; empty unless the kind is Network.
    const std::string& cause() const { return cause_; }

    // "network", "http_5xx" (500-599), "http_4xx" (every other status), "missing", "parse", "store".
    std::string_view reason() const;

    // The refresh token a failed renewal sent; nothing when none was stored, or for a code exchange. What a
    // sign-out after a refusal compares with the stored one, so that it never ends a newer sign-in.
    const std::optional<std::string>& refresh_token() const { return refresh_token_; }

    TokenClientError with_refresh_token(std::string refresh_token) &&;

private:
    explicit TokenClientError(Kind kind, HttpStatus status = 0, std::string cause = {});

    Kind kind_;
    HttpStatus status_ = 0;
    std::string cause_;
    std::optional<std::string> refresh_token_;
};

template <typename T>
using TokenResult = std::expected<T, TokenClientError>;

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// "{sign_in_base}/desktop/token"
std::string token_endpoint(std::string_view sign_in_base);

// A form POST to the token endpoint, bounded by `timeout`; no other header, no client credentials.
api::HttpRequest token_request(std::string_view sign_in_base,
                               const FormPairs& form,
                               std::chrono::milliseconds timeout = kTokenRequestTimeout);

// Http for a status outside 200-299 (the body is not looked at); Network for a body that could not be read in full;
// Parse for a complete body that does not decode or a token type other than bearer.
TokenResult<TokenResponse> read_token_response(const api::HttpResponse& response);

// Trades the authorization code for tokens; saves nothing.
TokenResult<TokenResponse> exchange_code(const api::HttpClient& client,
                                         std::string_view sign_in_base,
                                         std::string_view code,
                                         std::string_view redirect_uri,
                                         std::string_view code_verifier,
                                         std::chrono::milliseconds timeout = kTokenRequestTimeout);

// Renews the tokens once with the stored refresh token and saves the reply. One renewal runs at a time: a caller
// that arrives while one runs waits for it and gets its outcome instead of sending another request. The reply is
// saved only while the stored refresh token is still the one sent: after a sign-out or another sign-in meanwhile
// the renewal succeeds without writing; a failed read of it is a Store error.
TokenResult<void> refresh_tokens(const app::AppHandle& app, std::chrono::milliseconds timeout = kTokenRequestTimeout);

// What a failed renewal tells the user of a command or a service call (kind "auth", nothing logged).
AppError refresh_error_to_app_error(const TokenClientError& error);

}  // namespace quillbird::auth
