#include "fakes/fill_service.hpp"

#include "fakes/http_answers.hpp"
#include "fakes/sample_pdfs.hpp"
#include "fakes/serving_thread.hpp"
#include "oauth/random.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>

namespace quillbird::fakes {

namespace {

constexpr int kFieldsTotal = 2;  // the sample form's two text fields
constexpr std::string_view kBearerPrefix = "Bearer ";

// Error answers carry their text under "error_message", the shape shared by the 400, 401, 402, 404
// and 409 answers below.
void answer_error(httplib::Response& response, int status, const std::string& message)
{
    answer_json(response, status, {{"error_message", message}});
}

// Each kind sets both the status and the body. The 429 and 503 answers are plain text with no JSON
// error, and malformed_answer sends a 200 whose JSON object is cut off after its first key, so a
// client can only fail while parsing, not on the status.
void answer_scripted_failure(httplib::Response& response, ScriptedFailureKind kind)
{
    switch (kind) {
    case ScriptedFailureKind::payment_required:
        answer_error(response, 402, "No credits available. Please upgrade your plan to continue.");
        break;
    case ScriptedFailureKind::too_many_requests:
        response.status = 429;
        response.set_content("Too Many Requests", "text/plain");
        break;
    case ScriptedFailureKind::server_error:
        response.status = 503;
        response.set_content("Service Unavailable", "text/plain");
        break;
    case ScriptedFailureKind::malformed_answer:
        response.status = 200;
        response.set_content(R"({"unexpected": )", "application/json");
        break;
    }
}

// Returns the text after "Bearer " in the Authorization header. A missing header, another scheme
// or an empty token all give nullopt, which guarded turns into a 401; the prefix match is
// case-sensitive.
std::optional<std::string> bearer_token(const httplib::Request& request)
{
    const std::string header = request.get_header_value("Authorization");
    if (!header.starts_with(kBearerPrefix) || header.size() == kBearerPrefix.size()) {
        return std::nullopt;
    }
    return header.substr(kBearerPrefix.size());
}

// Only the start is compared, so a media type followed by "; charset=utf-8" still counts as JSON.
bool is_json(const httplib::Request& request)
{
    return request.get_header_value("Content-Type").starts_with("application/json");
}

// All or nothing: a non-array, or a single non-string element, rejects the whole list, while an
// empty array gives an empty vector, which is accepted.
std::optional<std::vector<std::string>> string_list(const nlohmann::json& value)
{
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> strings;
    for (const nlohmann::json& element : value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

// {"form_id": "...", "profile_ids": [...], "text_info": "..."}, the last member optional.
std::optional<SessionRequest> json_session_request(const std::string& body)
{
    // Parsing without exceptions turns malformed text into a discarded value, which fails
    // is_object, so bad JSON ends as nullopt and then a 400.
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains("form_id") || !json["form_id"].is_string()
        || !json.contains("profile_ids")) {
        return std::nullopt;
    }
    auto profile_ids = string_list(json["profile_ids"]);
    if (!profile_ids) {
        return std::nullopt;
    }
    SessionRequest session;
    session.form_id = json["form_id"].get<std::string>();
    session.profile_ids = std::move(*profile_ids);
    // text_info may be absent, but if present it must be a string; a JSON null counts as present
    // and is rejected.
    if (json.contains("text_info")) {
        if (!json["text_info"].is_string()) {
            return std::nullopt;
        }
        session.text_info = json["text_info"].get<std::string>();
    }
    return session;
}

// The only part names a multipart session request may carry; any other name rejects the whole
// request.
bool is_session_part(const std::string& name)
{
    return name == "formId" || name == "textInfo" || name == "profileIds" || name == "files";
}

// Parts "formId" (one), "textInfo" (at most one), "profileIds" and "files" (any number, files with a file name).
std::optional<SessionRequest> multipart_session_request(const httplib::Request& request)
{
    // request.files is a multimap, so count and equal_range see repeated parts. formId must appear
    // exactly once and textInfo at most once, while profileIds and files may repeat and keep their
    // order of arrival.
    const bool parts_known =
        std::ranges::all_of(request.files, [](const auto& part) { return is_session_part(part.first); });
    if (!parts_known || request.files.count("formId") != 1 || request.files.count("textInfo") > 1) {
        return std::nullopt;
    }
    SessionRequest session;
    // Records which encoding the request used. Unlike the JSON form, a multipart request without
    // any profileIds part is accepted, with an empty list.
    session.multipart = true;
    session.form_id = request.get_file_value("formId").content;
    if (request.has_file("textInfo")) {
        session.text_info = request.get_file_value("textInfo").content;
    }
    const auto [ids_begin, ids_end] = request.files.equal_range("profileIds");
    for (auto part = ids_begin; part != ids_end; ++part) {
        session.profile_ids.push_back(part->second.content);
    }
    const auto [files_begin, files_end] = request.files.equal_range("files");
    for (auto part = files_begin; part != files_end; ++part) {
        // A files part without a file name rejects the request, so a plain text field cannot pass
        // as a file.
        if (part->second.filename.empty()) {
            return std::nullopt;
        }
        session.files.push_back({part->second.filename, part->second.content_type, part->second.content});
    }
    return session;
}

// The first poll finds the session pending, the following ones filling, field by field, and the
// polls_until_completed-th poll (and every later one) finds it completed.
nlohmann::json session_status_after(int poll, int polls_until_completed)
{
    // Example with polls_until_completed 4: poll 1 gives null status, poll 2 reads running with 0
    // of 2 fields, poll 3 gives 2*1/2 = 1 field, and poll 4 onward reads completed. With 1, this
    // test comes before the poll == 1 case, so even the first poll reads completed.
    if (poll >= polls_until_completed) {
        return {{"status", "completed"},
                {"filling_status",
                 {{"status", "completed"}, {"fields_filled", kFieldsTotal}, {"fields_total", kFieldsTotal}}}};
    }
    if (poll == 1) {
        return {{"status", nullptr}, {"filling_status", nullptr}};
    }
    // The max keeps the divisor at least 1; with polls_until_completed 3, poll 2 computes 2*0/1 =
    // 0. Since poll-2 stays below polls_until_completed-2 on every running poll, fields_filled
    // stays below kFieldsTotal.
    const int fields_filled = kFieldsTotal * (poll - 2) / std::max(1, polls_until_completed - 2);
    return {
        {"status", "running"},
        {"filling_status", {{"status", "started"}, {"fields_filled", fields_filled}, {"fields_total", kFieldsTotal}}}};
}

// The fixed list that GET /v1/profiles returns: two profiles, each with the names of its files.
nlohmann::json sample_profiles()
{
    return {{"profiles",
             {{{"id", "profile-personal"},
               {"name", "Personal details"},
               {"files", {{{"name", "passport.pdf"}}, {{"name", "utility-bill.pdf"}}}}},
              {{"id", "profile-work"}, {"name", "Work"}, {"files", {{{"name", "cv.docx"}}}}}}}};
}

}  // namespace

class FillService::Impl
{
public:
    // polls_until_completed below 1 is raised to 1. Routes are added before serving starts, so no
    // request meets an empty router, and a start result of zero or less throws instead of leaving
    // a service that does not listen.
    Impl(const SignInSite& sign_in_site, FillServiceOptions options)
        : sign_in_site_(sign_in_site)
        , polls_until_completed_(std::max(1, options.polls_until_completed))
        , failure_(options.failure)
    {
        add_routes();
        if (serving_.start(server_, options.port) <= 0) {
            throw std::runtime_error(fmt::format("the fill service could not listen on 127.0.0.1:{}", options.port));
        }
    }

    int port() const { return serving_.port(); }

    // Replaces any failure still pending, including one given in the options, and nullopt clears
    // it; the change applies from the next request.
    void script_failure(std::optional<ScriptedFailure> failure)
    {
        std::lock_guard lock(mutex_);
        failure_ = failure;
    }

    // Returns copies, so callers can inspect them while the server thread keeps appending.
    std::vector<ReceivedFile> uploaded_forms() const
    {
        std::lock_guard lock(mutex_);
        return uploaded_forms_;
    }

    std::vector<SessionRequest> session_requests() const
    {
        std::lock_guard lock(mutex_);
        return session_requests_;
    }

private:
    using Handler = void (Impl::*)(const httplib::Request&, httplib::Response&);

    // The two GETs on /v1/sessions/{id} share one route; the session handler tells a status poll
    // from a PDF download by the Accept header.
    void add_routes()
    {
        server_.Post("/v1/forms/upload", guarded(&Impl::upload_form));
        server_.Post("/v1/sessions", guarded(&Impl::create_session));
        server_.Get(R"(/v1/sessions/([^/]+))", guarded(&Impl::session));
        server_.Get("/v1/profiles", guarded(&Impl::profiles));
        server_.Get("/v1/account/me", guarded(&Impl::account_me));
    }

    // Every route answers 401 unless the request carries an access token the sign-in site accepts.
    httplib::Server::Handler guarded(Handler handler)
    {
        // The token is checked before the handler runs, so an unauthenticated request neither
        // counts down a scripted failure nor gets recorded.
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            const auto token = bearer_token(request);
            if (!token || !sign_in_site_.accepts_access_token(*token)) {
                answer_error(response, 401, "You are not signed in. Please sign in again.");
                return;
            }
            (this->*handler)(request, response);
        };
    }

    // Answers with the scripted failure when it applies to the route, and counts it down.
    bool answered_with_failure(ServiceRoute route, httplib::Response& response)
    {
        std::lock_guard lock(mutex_);
        // A failure without a route matches every route.
        if (!failure_ || (failure_->route && *failure_->route != route)) {
            return false;
        }
        answer_scripted_failure(response, failure_->kind);
        // times 0 keeps the failure forever. With times 2, the first matching answer leaves 1 and
        // the second reaches 0 and clears it, so the third request succeeds.
        if (failure_->times > 0 && --failure_->times == 0) {
            failure_.reset();
        }
        return true;
    }

    void upload_form(const httplib::Request& request, httplib::Response& response)
    {
        // Exactly one part in total, named files and carrying a file name; any extra part gets a
        // 400.
        if (request.files.size() != 1 || !request.has_file("files")
            || request.get_file_value("files").filename.empty()) {
            answer_error(response, 400, "Upload exactly one PDF as the part \"files\".");
            return;
        }
        const httplib::MultipartFormData& part = request.get_file_value("files");
        {
            std::lock_guard lock(mutex_);
            // Recorded before the scripted failure is consulted, so tests also see uploads the
            // service then refused.
            uploaded_forms_.push_back({part.filename, part.content_type, part.content});
        }
        if (answered_with_failure(ServiceRoute::form_upload, response)) {
            return;
        }
        const std::string form_id = "form-" + oauth::random_alphanumeric(12);
        {
            std::lock_guard lock(mutex_);
            // create_session accepts only ids handed out here, and an upload answered with a
            // scripted failure gets none.
            form_ids_.push_back(form_id);
        }
        answer_json(response, 200, {{"form_id", form_id}});
    }

    void create_session(const httplib::Request& request, httplib::Response& response)
    {
        std::optional<SessionRequest> session;
        if (request.is_multipart_form_data()) {
            session = multipart_session_request(request);
        } else if (is_json(request)) {
            // Any other content type leaves session empty and falls through to the 400 below.
            session = json_session_request(request.body);
        }
        if (!session) {
            answer_error(response, 400, "Malformed fill session request.");
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // Recorded before the failure check and the form lookup, so requests answered with 402
            // or 404 are kept as well.
            session_requests_.push_back(*session);
        }
        if (answered_with_failure(ServiceRoute::session_creation, response)) {
            return;
        }
        // This guard lasts until the function returns, covering the form lookup, the new entry in
        // polls_ and the answer.
        std::lock_guard lock(mutex_);
        if (std::ranges::find(form_ids_, session->form_id) == form_ids_.end()) {
            answer_error(response, 404, "Form not found. Please upload it again.");
            return;
        }
        const std::string session_id = "session-" + oauth::random_alphanumeric(12);
        // A new session starts with no polls answered, so its first status poll makes the count 1.
        polls_[session_id] = 0;
        answer_json(response, 201, {{"session_id", session_id}});
    }

    // One resource in two representations: the fill status as JSON, the filled form as PDF once completed.
    void session(const httplib::Request& request, httplib::Response& response)
    {
        // A substring search, so an Accept header that lists application/pdf among other types
        // still asks for the PDF.
        const bool wants_pdf = request.get_header_value("Accept").find("application/pdf") != std::string::npos;
        // The failure is picked by representation, so a test can fail the PDF download while
        // status polls keep working. A failed request neither counts as a poll nor looks up the
        // session.
        if (answered_with_failure(wants_pdf ? ServiceRoute::filled_pdf : ServiceRoute::session_status, response)) {
            return;
        }
        std::lock_guard lock(mutex_);
        // matches[1] is the id captured by the route's regex.
        const auto found = polls_.find(request.matches[1].str());
        if (found == polls_.end()) {
            answer_error(response, 404, "Fill session not found.");
        } else if (!wants_pdf) {
            // Only status polls advance the count, and the increment comes before the status is
            // computed.
            answer_json(response, 200, session_status_after(++found->second, polls_until_completed_));
        } else if (found->second < polls_until_completed_) {
            answer_error(response, 409, "The form is not filled yet.");
        } else {
            response.set_content(filled_form_pdf(), "application/pdf");
        }
    }

    void profiles(const httplib::Request&, httplib::Response& response)
    {
        if (!answered_with_failure(ServiceRoute::profiles, response)) {
            answer_json(response, 200, sample_profiles());
        }
    }

    void account_me(const httplib::Request&, httplib::Response& response)
    {
        if (!answered_with_failure(ServiceRoute::account_me, response)) {
            answer_json(response, 200, {{"email", "test.user@example.com"}, {"name", "Test User"}});
        }
    }

    const SignInSite& sign_in_site_;
    const int polls_until_completed_;
    httplib::Server server_;
    mutable std::mutex mutex_;
    std::optional<ScriptedFailure> failure_;
    std::vector<std::string> form_ids_;
    std::map<std::string, int> polls_;  // session id -> status polls answered so far
    std::vector<ReceivedFile> uploaded_forms_;
    std::vector<SessionRequest> session_requests_;
    ServingThread serving_;  // last: stops serving before the state above goes
};

// Impl is fully built before FillService exists, so a listen failure thrown by its constructor
// propagates from here.
FillService::FillService(const SignInSite& sign_in_site, FillServiceOptions options)
    : impl_(std::make_unique<Impl>(sign_in_site, options))
{}

// Defaulted here, where Impl is a complete type, because unique_ptr needs the full type to destroy
// it.
FillService::~FillService() = default;

std::string FillService::base_url() const
{
    // Uses the port actually bound, which differs from the option when the option was 0.
    return fmt::format("http://127.0.0.1:{}", impl_->port());
}

void FillService::script_failure(std::optional<ScriptedFailure> failure)
{
    impl_->script_failure(failure);
}

std::vector<ReceivedFile> FillService::uploaded_forms() const
{
    return impl_->uploaded_forms();
}

std::vector<SessionRequest> FillService::session_requests() const
{
    return impl_->session_requests();
}

}  // namespace quillbird::fakes
