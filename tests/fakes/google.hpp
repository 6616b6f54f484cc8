// A stand-in for Google on 127.0.0.1: the consent page a browser opens, which links back to the program's loopback
// redirect address with a code; the token endpoint (code exchange with PKCE, renewal); and user info.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillbird::fakes {

struct GoogleOptions
{
    std::uint16_t port = 0;                      // 0: the system picks one
    std::uint64_t access_token_lifetime = 3600;  // the expires_in of every answer
    std::string email = "test.user@example.com";
    std::string account_id = "100000000000000000001";
    std::optional<std::string> granted_scope;  // the scope every token reply lists; default: the one asked for
    bool reject_refreshes = false;             // answer every renewal with 400 invalid_grant
};

class Google
{
public:
    explicit Google(GoogleOptions options = {});
    ~Google();
    Google(const Google&) = delete;
    Google& operator=(const Google&) = delete;

    // "http://127.0.0.1:{port}"
    std::string base_url() const;
    std::string auth_url() const;      // the consent page: {base}/o/oauth2/v2/auth
    std::string token_url() const;     // {base}/token
    std::string userinfo_url() const;  // {base}/v1/userinfo

    void reject_refreshes(bool reject);
    // True for an access token this stand-in issued that has not expired.
    bool accepts_access_token(const std::string& token) const;
    int code_exchanges() const;
    int renewals() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbird::fakes
