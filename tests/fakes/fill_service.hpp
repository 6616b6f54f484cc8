// A stand-in for the form-filling service's REST API on 127.0.0.1: form upload, fill sessions that complete over
// a few status polls, the filled PDF, profiles and the account. Every request must carry an access token that the
// given sign-in site issued and still accepts. Failures can be scripted, and the uploads and session requests are
// kept for tests to inspect.
#pragma once

#include "fakes/sign_in_site.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbird::fakes {

enum class ScriptedFailureKind
{
    payment_required,   // 402 with the service's out-of-credits message
    too_many_requests,  // 429 without an error body
    server_error,       // 503 without an error body
    malformed_answer,   // 200 whose body is cut-off JSON
};

enum class ServiceRoute
{
    form_upload,       // POST /v1/forms/upload
    session_creation,  // POST /v1/sessions
    session_status,    // GET /v1/sessions/{id}, Accept: application/json
    filled_pdf,        // GET /v1/sessions/{id}, Accept: application/pdf
    profiles,          // GET /v1/profiles
    account_me,        // GET /v1/account/me
};

struct ScriptedFailure
{
    ScriptedFailureKind kind = ScriptedFailureKind::server_error;
    std::optional<ServiceRoute> route;  // none: every route fails
    int times = 0;                      // answers that fail before the route works again; 0: every answer
};

struct FillServiceOptions
{
    std::uint16_t port = 0;         // 0: the system picks one
    int polls_until_completed = 4;  // the status poll that first reads "completed"; earlier ones show progress
    std::optional<ScriptedFailure> failure;
};

struct ReceivedFile
{
    std::string file_name;
    std::string content_type;
    std::string content;
};

// One well-formed session creation request as it came in, in either of its two forms.
struct SessionRequest
{
    bool multipart = false;
    std::string form_id;
    std::vector<std::string> profile_ids;
    std::optional<std::string> text_info;
    std::vector<ReceivedFile> files;
};

class FillService
{
public:
    explicit FillService(const SignInSite& sign_in_site, FillServiceOptions options = {});
    ~FillService();
    FillService(const FillService&) = delete;
    FillService& operator=(const FillService&) = delete;

    // "http://127.0.0.1:{port}", the base the program's API address is pointed at.
    std::string base_url() const;

    void script_failure(std::optional<ScriptedFailure> failure);
    std::vector<ReceivedFile> uploaded_forms() const;
    std::vector<SessionRequest> session_requests() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbird::fakes
