#include "fakes/google.hpp"

#include "fakes/http_answers.hpp"
#include "fakes/serving_thread.hpp"
#include "oauth/pkce.hpp"
#include "oauth/query_param.hpp"
#include "oauth/random.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>

namespace quillbird::fakes {

namespace {

constexpr std::string_view kAuthPath = "/o/oauth2/v2/auth";
constexpr std::string_view kTokenPath = "/token";
constexpr std::string_view kUserinfoPath = "/v1/userinfo";

// Percent-encodes a value for a query string, so spaces in the scope and reserved characters in
// code or state survive inside the redirect links.
std::string encoded(const std::string& value)
{
    return httplib::detail::encode_query_param(value);
}

// A query parameter decoded as a form value ("+" a space), which httplib's own lookup does not do.
std::string query_value(const httplib::Request& request, std::string_view name)
{
    return oauth::query_param(request.target, name).value_or("");
}

// What a code was issued for.
struct Grant
{
    // Taken from the consent request; the exchange passes only if pkce_challenge of its
    // code_verifier equals it.
    std::string challenge;
    std::string redirect_uri;
    std::string scope;
};

}  // namespace

class Google::Impl
{
public:
    // Handlers are bound before serving starts, and each one forwards to a member, so all three
    // routes share the same maps.
    explicit Impl(GoogleOptions options)
        : options_(std::move(options))
    {
        server_.Get(std::string(kAuthPath), [this](const httplib::Request& request, httplib::Response& response) {
            consent_page(request, response);
        });
        server_.Post(std::string(kTokenPath), [this](const httplib::Request& request, httplib::Response& response) {
            token(request, response);
        });
        server_.Get(std::string(kUserinfoPath), [this](const httplib::Request& request, httplib::Response& response) {
            user_info(request, response);
        });
        serving_.start(server_, options_.port);
    }

    int port() const { return serving_.port(); }

    void reject_refreshes(bool reject)
    {
        std::lock_guard lock(mutex_);
        options_.reject_refreshes = reject;
    }

    // Takes the lock because the token endpoint may be adding tokens on the server thread at the
    // same time.
    bool accepts_access_token(const std::string& token) const
    {
        std::lock_guard lock(mutex_);
        return valid_access_token(token);
    }

    int code_exchanges() const
    {
        std::lock_guard lock(mutex_);
        return code_exchanges_;
    }

    int renewals() const
    {
        std::lock_guard lock(mutex_);
        return renewals_;
    }

private:
    // Callers must hold mutex_. Expired tokens stay in the map but fail the time comparison, so a
    // token is refused once its lifetime has passed.
    bool valid_access_token(const std::string& token) const
    {
        const auto found = access_tokens_.find(token);
        return found != access_tokens_.end() && std::chrono::steady_clock::now() < found->second;
    }

    // The consent page: "Allow" goes back to the loopback address with a fresh code and the state unchanged,
    // "Cancel" with error=access_denied.
    void consent_page(const httplib::Request& request, httplib::Response& response)
    {
        const std::string redirect_uri = query_value(request, "redirect_uri");
        // Only the parameters the program must send are checked. The redirect must be a loopback
        // http address and the method S256, while challenge, state, scope and client_id need only
        // be present, whatever their value.
        const bool well_formed =
            redirect_uri.starts_with("http://127.0.0.1:") && query_value(request, "response_type") == "code"
            && query_value(request, "code_challenge_method") == "S256" && request.has_param("code_challenge")
            && request.has_param("state") && request.has_param("scope") && request.has_param("client_id");
        if (!well_formed) {
            response.status = 400;
            response.set_content("<!doctype html><title>Error 400</title><p>invalid_request</p>", "text/html");
            return;
        }
        const std::string code = "4/" + oauth::random_alphanumeric(24);
        const std::string state = query_value(request, "state");
        // When granted_scope is set, the replies report that scope whatever was asked, so tests
        // can grant less than was requested.
        const std::string scope = options_.granted_scope.value_or(query_value(request, "scope"));
        {
            std::lock_guard lock(mutex_);
            // A code lives only in grants_, until the first exchange attempt that names it.
            grants_[code] = Grant{query_value(request, "code_challenge"), redirect_uri, scope};
        }
        const std::string allow =
            fmt::format("{}?code={}&scope={}&state={}", redirect_uri, encoded(code), encoded(scope), encoded(state));
        // Cancel also carries the state, so the receiver can match the error to its request.
        const std::string deny = fmt::format("{}?error=access_denied&state={}", redirect_uri, encoded(state));
        // The links are HTML-escaped because they go into href attributes and hold "&" separators
        // and caller-supplied text.
        response.set_content(fmt::format("<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in - Google "
                                         "Accounts</title></head><body><h1>Quillbird wants to access your Google "
                                         "Account</h1><p>{}</p><p>Stand-in consent page for local runs.</p>"
                                         "<p><a id=\"continue\" href=\"{}\">Allow</a> "
                                         "<a id=\"deny\" href=\"{}\">Cancel</a></p></body></html>",
                                         html_escaped(options_.email),
                                         html_escaped(allow),
                                         html_escaped(deny)),
                             "text/html");
    }

    void token(const httplib::Request& request, httplib::Response& response)
    {
        // The lock is taken here for the whole request, so exchange_code, renew and token_reply
        // all run with it held.
        const std::string grant = request.get_param_value("grant_type");
        std::lock_guard lock(mutex_);
        if (grant == "authorization_code") {
            exchange_code(request, response);
        } else if (grant == "refresh_token") {
            renew(request, response);
        } else {
            answer_json(response, 400, {{"error", "unsupported_grant_type"}});
        }
    }

    void exchange_code(const httplib::Request& request, httplib::Response& response)
    {
        // Valid only when the code, the redirect_uri and the PKCE challenge of the code_verifier
        // all match what the consent page stored.
        const auto found = grants_.find(request.get_param_value("code"));
        const bool valid =
            found != grants_.end() && request.get_param_value("redirect_uri") == found->second.redirect_uri
            && oauth::pkce_challenge(request.get_param_value("code_verifier")) == found->second.challenge;
        if (!valid) {
            if (found != grants_.end()) {
                grants_.erase(found);  // a code is good once
            }
            answer_json(response, 400, {{"error", "invalid_grant"}});
            return;
        }
        const std::string scope = found->second.scope;
        // Erased after a success too, so a second exchange of the same code fails with
        // invalid_grant.
        grants_.erase(found);
        ++code_exchanges_;
        // Each successful exchange issues a new refresh token mapped to the granted scope. Refresh
        // tokens are never removed, so each one issued stays renewable unless reject_refreshes is
        // set.
        const std::string refresh = "1//" + oauth::random_alphanumeric(40);
        refresh_tokens_[refresh] = scope;
        answer_json(response, 200, token_reply(scope, refresh));
    }

    // Google keeps the refresh token: a renewal answers a new access token only.
    void renew(const httplib::Request& request, httplib::Response& response)
    {
        const auto found = refresh_tokens_.find(request.get_param_value("refresh_token"));
        // reject_refreshes refuses even known tokens, with the same 400 an unknown token gets.
        if (options_.reject_refreshes || found == refresh_tokens_.end()) {
            answer_json(response,
                        400,
                        {{"error", "invalid_grant"}, {"error_description", "Token has been expired or revoked."}});
            return;
        }
        ++renewals_;
        // Passing nullopt leaves refresh_token out of the reply, and the scope is the one stored
        // with the refresh token.
        answer_json(response, 200, token_reply(found->second, std::nullopt));
    }

    nlohmann::json token_reply(const std::string& scope, const std::optional<std::string>& refresh_token)
    {
        // Each reply issues a new access token that expires at steady_clock now plus the lifetime;
        // earlier access tokens stay valid until their own expiry.
        const std::string access = "ya29." + oauth::random_alphanumeric(40);
        access_tokens_[access] =
            std::chrono::steady_clock::now() + std::chrono::seconds(options_.access_token_lifetime);
        nlohmann::json reply{{"access_token", access},
                             {"expires_in", options_.access_token_lifetime},
                             {"scope", scope},
                             {"token_type", "Bearer"},
                             {"id_token", "stand-in"}};
        if (refresh_token) {
            reply["refresh_token"] = *refresh_token;
        }
        return reply;
    }

    void user_info(const httplib::Request& request, httplib::Response& response)
    {
        const std::string authorization = request.get_header_value("Authorization");
        std::lock_guard lock(mutex_);
        // substr(7) skips "Bearer ", and the lock is held because valid_access_token reads the
        // shared map.
        if (!authorization.starts_with("Bearer ") || !valid_access_token(authorization.substr(7))) {
            answer_json(response, 401, {{"error", "invalid_request"}});
            return;
        }
        answer_json(response, 200, {{"sub", options_.account_id}, {"email", options_.email}, {"email_verified", true}});
    }

    GoogleOptions options_;
    httplib::Server server_;

    mutable std::mutex mutex_;
    std::map<std::string, Grant> grants_;
    std::map<std::string, std::chrono::steady_clock::time_point> access_tokens_;
    std::map<std::string, std::string> refresh_tokens_;  // to the scope they were granted
    int code_exchanges_ = 0;
    int renewals_ = 0;
    ServingThread serving_;  // last: stops serving before the state above goes
};

Google::Google(GoogleOptions options)
    : impl_(std::make_unique<Impl>(std::move(options)))
{}

// Defaulted where Impl is a complete type, as unique_ptr requires.
Google::~Google() = default;

std::string Google::base_url() const
{
    return fmt::format("http://127.0.0.1:{}", impl_->port());
}

// The three endpoint URLs are the base plus fixed paths, so only the port varies.
std::string Google::auth_url() const
{
    return base_url() + std::string(kAuthPath);
}

std::string Google::token_url() const
{
    return base_url() + std::string(kTokenPath);
}

std::string Google::userinfo_url() const
{
    return base_url() + std::string(kUserinfoPath);
}

void Google::reject_refreshes(bool reject)
{
    impl_->reject_refreshes(reject);
}

bool Google::accepts_access_token(const std::string& token) const
{
    return impl_->accepts_access_token(token);
}

int Google::code_exchanges() const
{
    return impl_->code_exchanges();
}

int Google::renewals() const
{
    return impl_->renewals();
}

}  // namespace quillbird::fakes
