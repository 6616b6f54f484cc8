// A stand-in for the service's sign-in site on 127.0.0.1: the authorization page a browser opens and the token
// endpoint the program calls. It issues, renews (rotating the refresh token) and, when told to, rejects tokens.
// Its Drive picker page offers a fixed list of Drive files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillbird::fakes {

// A file the picker page offers, as Drive knows it.
struct PickerFile
{
    std::string id;
    std::string name;
    std::string parent_id;  // empty for the Drive root
};

struct SignInSiteOptions
{
    std::uint16_t port = 0;                      // 0: the system picks one
    std::uint64_t access_token_lifetime = 3600;  // the expires_in of every answer
    bool reject_refreshes = false;               // answer every renewal with 400 invalid_grant
    std::vector<PickerFile> picker_files;        // the first is the one a scripted browser picks
};

class SignInSite
{
public:
    explicit SignInSite(SignInSiteOptions options = {});
    ~SignInSite();
    SignInSite(const SignInSite&) = delete;
    SignInSite& operator=(const SignInSite&) = delete;

    // "http://127.0.0.1:{port}", the base the program's sign-in address is pointed at.
    std::string base_url() const;

    void reject_refreshes(bool reject);
    // True for an access token this site issued that has neither expired nor been replaced by a renewal.
    bool accepts_access_token(const std::string& token) const;
    int code_exchanges() const;
    int renewals() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbird::fakes
