/*
 * Runs an OAuth authorization-code server with PKCE on a loopback port. The authorize page hands
 * out a single-use code bound to the request's code_challenge. The token endpoint trades that code
 * plus a matching code_verifier for an access and refresh token pair, and a refresh grant rotates
 * that pair. Access tokens are stored with their expiry so accepts_access_token can judge them.
 * Handlers run on the serving thread while tests call from another, so the maps, counters and the
 * reject flag are all touched only under one mutex.
 */
#include "fakes/sign_in_site.hpp"

#include "fakes/http_answers.hpp"
#include "fakes/serving_thread.hpp"
#include "oauth/pkce.hpp"
#include "oauth/random.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>

namespace quillbird::fakes {

namespace {

// The only client_id and redirect_uri that authorize accepts. The redirect URI is also the base of
// the callback link and must match again at the code exchange.
constexpr std::string_view kClientId = "quillbird-desktop";
constexpr std::string_view kRedirectUri = "quillbird://callback";

}  // namespace

class SignInSite::Impl
{
public:
    // options_ is declared before server_ and serving_, so the options are in place before any
    // route can be served.
    explicit Impl(SignInSiteOptions options)
        : options_(options)
    {
        server_.Get("/desktop/authorize", [this](const httplib::Request& request, httplib::Response& response) {
            authorize(request, response);
        });
        server_.Get("/desktop/drive-picker",
                    [this](const httplib::Request&, httplib::Response& response) { drive_picker(response); });
        server_.Post("/desktop/token", [this](const httplib::Request& request, httplib::Response& response) {
            token(request, response);
        });
        serving_.start(server_, options.port);
    }

    int port() const { return serving_.port(); }

    // Locked because token() reads this flag on the serving thread.
    void reject_refreshes(bool reject)
    {
        std::lock_guard lock(mutex_);
        options_.reject_refreshes = reject;
    }

    // Expiry is measured on steady_clock, so changes to the wall clock never extend or cut short a
    // token's life.
    bool accepts_access_token(const std::string& token) const
    {
        std::lock_guard lock(mutex_);
        const auto found = access_tokens_.find(token);
        return found != access_tokens_.end() && std::chrono::steady_clock::now() < found->second;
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
    // The page a browser shows: one link back to the program, carrying a fresh code and the state unchanged.
    void authorize(const httplib::Request& request, httplib::Response& response)
    {
        // Every condition must hold. code_challenge and state only have to be present, and their
        // values are taken as given.
        const bool well_formed = request.get_param_value("client_id") == kClientId
                                 && request.get_param_value("redirect_uri") == kRedirectUri
                                 && request.get_param_value("response_type") == "code"
                                 && request.get_param_value("code_challenge_method") == "S256"
                                 && request.has_param("code_challenge") && request.has_param("state");
        if (!well_formed) {
            response.status = 400;
            response.set_content("<!doctype html><title>Bad request</title><p>Malformed sign-in request.</p>",
                                 "text/html");
            return;
        }
        // The code maps to its challenge until an exchange attempt spends it.
        const std::string code = oauth::random_alphanumeric(24);
        {
            std::lock_guard lock(mutex_);
            challenges_[code] = request.get_param_value("code_challenge");
        }
        // Code and state are query-encoded so they come back unchanged, for example a state "a&b"
        // is sent as "a%26b". The whole URL is then HTML-escaped for the href.
        const std::string callback = fmt::format("{}?code={}&state={}",
                                                 kRedirectUri,
                                                 httplib::detail::encode_query_param(code),
                                                 httplib::detail::encode_query_param(request.get_param_value("state")));
        response.set_content(
            fmt::format("<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in to "
                        "Quillbird</title></head><body><h1>Sign in to Quillbird</h1>"
                        "<p>Stand-in sign-in page for local runs.</p>"
                        "<p><a id=\"continue\" href=\"{}\">Continue as Test User</a></p></body></html>",
                        html_escaped(callback)),
            "text/html");
    }

    // The picker page. The token and the state travel in the fragment, which never reaches a server, so the links
    // are rendered without the state and the page's script appends it from the fragment, as a client without
    // script must do too.
    void drive_picker(httplib::Response& response) const
    {
        std::string links;
        // With no picker_files the list is empty, and Cancel is the only link.
        for (const auto& file : options_.picker_files) {
            const std::string pick =
                fmt::format("quillbird://drive-picker?kind=picked&file_id={}&file_name={}&parent_id={}",
                            httplib::detail::encode_query_param(file.id),
                            httplib::detail::encode_query_param(file.name),
                            httplib::detail::encode_query_param(file.parent_id));
            // links is empty only while the first file is written, so only the first file's link
            // gets id="continue".
            links += fmt::format("<li><a{} href=\"{}\" class=\"answer\">{}</a></li>",
                                 links.empty() ? " id=\"continue\"" : "",
                                 html_escaped(pick),
                                 html_escaped(file.name));
        }
        // In this format string {{ and }} stand for literal braces in the script, and only {}
        // takes the links. The script appends "&state=…" to every a.answer link, Cancel included,
        // and leaves them unchanged when the fragment has no state.
        response.set_content(
            fmt::format("<!doctype html><html><head><meta charset=\"utf-8\"><title>Choose a file from Google "
                        "Drive</title></head><body><h1>Choose a file from Google Drive</h1>"
                        "<p>Stand-in Drive picker for local runs.</p><ul>{}</ul>"
                        "<p><a id=\"cancel\" href=\"quillbird://drive-picker?kind=canceled\" class=\"answer\">"
                        "Cancel</a></p>"
                        "<script>const state = new URLSearchParams(location.hash.slice(1)).get(\"state\");"
                        "if (state !== null) {{ for (const link of document.querySelectorAll(\"a.answer\")) {{"
                        " link.href += \"&state=\" + encodeURIComponent(state); }} }}</script></body></html>",
                        links),
            "text/html");
    }

    void token(const httplib::Request& request, httplib::Response& response)
    {
        const std::string grant = request.get_param_value("grant_type");
        // The lock is held through the whole grant, so checking and spending a code or refresh
        // token is one step, and two requests with the same code cannot both succeed.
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
        const auto found = challenges_.find(request.get_param_value("code"));
        // The && stops early, so found->second is read only when the code exists. Validity is
        // decided before the erase below, so a wrong verifier or redirect_uri still spends the
        // code.
        const bool valid = found != challenges_.end() && request.get_param_value("redirect_uri") == kRedirectUri
                           && oauth::pkce_challenge(request.get_param_value("code_verifier")) == found->second;
        if (found != challenges_.end()) {
            challenges_.erase(found);  // a code is good once
        }
        if (!valid) {
            answer_json(response, 400, {{"error", "invalid_grant"}});
            return;
        }
        // Counts only successful exchanges; rejected ones leave the counter as it was.
        ++code_exchanges_;
        issue_tokens(response);
    }

    void renew(const httplib::Request& request, httplib::Response& response)
    {
        const auto found = refresh_tokens_.find(request.get_param_value("refresh_token"));
        // The flag wins even for a known token. The token stays stored, so it works again once
        // reject_refreshes(false) is called.
        if (options_.reject_refreshes || found == refresh_tokens_.end()) {
            answer_json(response, 400, {{"error", "invalid_grant"}});
            return;
        }
        access_tokens_.erase(found->second);  // the renewed pair replaces the old one
        refresh_tokens_.erase(found);         // rotated: the old one is spent
        ++renewals_;
        issue_tokens(response);
    }

    void issue_tokens(httplib::Response& response)
    {
        // Each token is a fixed prefix followed by 32 random alphanumeric characters.
        const std::string access = "at-" + oauth::random_alphanumeric(32);
        const std::string refresh = "rt-" + oauth::random_alphanumeric(32);
        // Expiry is the issue time plus the lifetime in seconds. With 3600 the token is accepted
        // for an hour. With 0, accepts_access_token refuses it from the moment of issue, because
        // now is never before the issue time.
        access_tokens_[access] =
            std::chrono::steady_clock::now() + std::chrono::seconds(options_.access_token_lifetime);
        // Linking the refresh token to its access token lets renew remove the access token that
        // was issued with it.
        refresh_tokens_[refresh] = access;
        answer_json(response,
                    200,
                    {{"access_token", access},
                     {"token_type", "Bearer"},
                     {"expires_in", options_.access_token_lifetime},
                     {"refresh_token", refresh}});
    }

    SignInSiteOptions options_;
    httplib::Server server_;
    // mutable so that the const accessors can lock it.
    mutable std::mutex mutex_;
    // Authorization code mapped to the code_challenge sent with it to authorize.
    std::map<std::string, std::string> challenges_;
    std::map<std::string, std::string> refresh_tokens_;  // refresh token -> the access token issued with it
    std::map<std::string, std::chrono::steady_clock::time_point> access_tokens_;  // access token -> expiry
    int code_exchanges_ = 0;
    int renewals_ = 0;
    ServingThread serving_;  // last: stops serving before the state above goes
};

// Impl receives its own copy of the options, and every later call forwards to it.
SignInSite::SignInSite(SignInSiteOptions options)
    : impl_(std::make_unique<Impl>(options))
{}

SignInSite::~SignInSite() = default;

std::string SignInSite::base_url() const
{
    return fmt::format("http://127.0.0.1:{}", impl_->port());
}

void SignInSite::reject_refreshes(bool reject)
{
    impl_->reject_refreshes(reject);
}

bool SignInSite::accepts_access_token(const std::string& token) const
{
    return impl_->accepts_access_token(token);
}

int SignInSite::code_exchanges() const
{
    return impl_->code_exchanges();
}

int SignInSite::renewals() const
{
    return impl_->renewals();
}

}  // namespace quillbird::fakes
