/*
 * Exercises FillService through real HTTP clients. Each fixture first signs in to a SignInSite
 * with a PKCE code exchange. start() then builds the service on that site plus a client for it,
 * and the helpers upload a sample PDF, create sessions and poll them using the current access
 * token. The tests cover the token check on every route, the poll sequence up to a downloadable
 * PDF, JSON and multipart session bodies, refusals, and scripted failures. uploaded_forms() and
 * session_requests() expose what the service received.
 */
#include "fakes/fill_service.hpp"

#include "api/types.hpp"
#include "fakes/sample_pdfs.hpp"
#include "fakes/sign_in_site.hpp"
#include "oauth/pkce.hpp"
#include "pdf_checks.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbird::fakes {
namespace {

using api::json::decode_body;

struct Tokens
{
    std::string access;
    std::string refresh;
};

// Records a failure and returns empty tokens instead of asserting, because gtest ASSERT needs a
// void function; later requests carrying the empty tokens then fail on their own.
Tokens tokens_from(const httplib::Result& answer)
{
    EXPECT_TRUE(answer && answer->status == 200);
    if (!answer || answer->status != 200) {
        return {};
    }
    const auto json = nlohmann::json::parse(answer->body);
    return {json.at("access_token").get<std::string>(), json.at("refresh_token").get<std::string>()};
}

// The browser's and the program's half of a sign-in, against the stand-in sign-in site.
Tokens signed_in(httplib::Client& sign_in)
{
    // PKCE verifiers must be 43 to 128 characters long; 64 repeated characters keeps this one
    // fixed.
    const std::string verifier(64, 'v');
    const auto page =
        sign_in.Get("/desktop/authorize?client_id=quillbird-desktop&redirect_uri=quillbird%3A%2F%2Fcallback"
                    "&response_type=code&code_challenge_method=S256&state=s&code_challenge="
                    + oauth::pkce_challenge(verifier));
    if (!page || page->status != 200) {
        ADD_FAILURE() << "the authorization page did not load";
        return {};
    }
    // The code is read from the page body as the text after the first "code=" and up to the next
    // "&".
    const std::size_t code_start = page->body.find("code=") + 5;
    const std::string code = page->body.substr(code_start, page->body.find('&', code_start) - code_start);
    return tokens_from(sign_in.Post("/desktop/token",
                                    "grant_type=authorization_code&redirect_uri=quillbird%3A%2F%2Fcallback&code=" + code
                                        + "&code_verifier=" + verifier,
                                    "application/x-www-form-urlencoded"));
}

// Exchanges the refresh token for a new pair; the first test relies on the site then refusing the
// replaced access token.
Tokens renewed(httplib::Client& sign_in, const Tokens& tokens)
{
    return tokens_from(sign_in.Post("/desktop/token",
                                    "grant_type=refresh_token&refresh_token=" + tokens.refresh,
                                    "application/x-www-form-urlencoded"));
}

std::string json_session_body(const std::string& form_id)
{
    // text_info is a single space, which the capture test later expects back unchanged.
    return nlohmann::json{
        {"form_id", form_id}, {"profile_ids", {"profile-personal", "profile-work"}}, {"text_info", " "}}
        .dump();
}

class FillServiceTest : public ::testing::Test
{
protected:
    // Must run before any helper that touches api or service. Both members are optional so that
    // each test can choose its options first.
    void start(FillServiceOptions options = {})
    {
        // The service is built on this fixture's site, so it accepts the tokens that site issued.
        service.emplace(site, options);
        api.emplace(service->base_url());
    }

    httplib::Headers authorised(const std::string& access_token) const
    {
        return {{"Authorization", "Bearer " + access_token}};
    }

    httplib::Headers authorised() const { return authorised(tokens.access); }

    httplib::Result upload(const std::string& content)
    {
        return api->Post("/v1/forms/upload",
                         authorised(),
                         httplib::MultipartFormDataItems{{"files", content, "tax.pdf", "application/pdf"}});
    }

    std::string uploaded_form_id()
    {
        const auto answer = upload(sample_form_pdf());
        EXPECT_TRUE(answer && answer->status == 200);
        // A missing answer becomes an error so both branches give the same expected type. The
        // empty id returned on failure makes the later steps fail visibly.
        const auto decoded = answer ? decode_body<api::UploadFormResponse>(answer->body) : std::unexpected("no answer");
        EXPECT_TRUE(decoded.has_value());
        return decoded ? decoded->form_id : "";
    }

    httplib::Result create_session(const std::string& body)
    {
        return api->Post("/v1/sessions", authorised(), body, "application/json");
    }

    std::string created_session_id()
    {
        const auto answer = create_session(json_session_body(uploaded_form_id()));
        // Session creation answers 201 rather than 200.
        EXPECT_TRUE(answer && answer->status == 201);
        const auto decoded =
            answer ? decode_body<api::CreateSessionResponse>(answer->body) : std::unexpected("no answer");
        EXPECT_TRUE(decoded.has_value());
        return decoded ? decoded->session_id : "";
    }

    // The Accept header selects the answer: the JSON status by default, or the filled PDF with
    // application/pdf.
    httplib::Result get(const std::string& path, const std::string& accept = "application/json")
    {
        auto headers = authorised();
        headers.emplace("Accept", accept);
        return api->Get(path, headers);
    }

    // Returns nullopt after recording the failure, so the test's comparison against an expected
    // status then simply mismatches.
    std::optional<api::SessionStatus> polled_status(const std::string& session_id)
    {
        const auto answer = get("/v1/sessions/" + session_id);
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "the status poll failed";
            return std::nullopt;
        }
        const auto decoded = decode_body<api::SessionStatus>(answer->body);
        EXPECT_TRUE(decoded.has_value()) << answer->body;
        return decoded ? std::optional(*decoded) : std::nullopt;
    }

    SignInSite site;
    httplib::Client sign_in{site.base_url()};
    // Members are initialised in declaration order, so site exists before sign_in. The sign-in
    // runs when the fixture is built, before start().
    Tokens tokens = signed_in(sign_in);
    std::optional<FillService> service;
    std::optional<httplib::Client> api;
};

// Builds an expected poll answer whose total is fixed at 2.
api::SessionStatus filling(std::optional<std::string> status, std::string phase, std::uint32_t filled)
{
    return {std::move(status), api::FillingStatus{std::move(phase), filled, 2}};
}

TEST_F(FillServiceTest, EveryRouteRefusesARequestWithoutAnAccessTokenTheSiteAccepts)
{
    start();
    // Keeps the first access token, then renews, so one case can send a token replaced by a
    // renewal. tokens now holds the fresh pair used by the final check.
    const Tokens replaced = tokens;
    tokens = renewed(sign_in, tokens);

    struct Case
    {
        const char* what;
        httplib::Headers headers;
    };

    const std::vector<Case> cases{
        {"no Authorization header", {}},
        {"a token the site never issued", authorised("at-made-up")},
        {"another scheme", {{"Authorization", "Basic " + tokens.access}}},
        {"an empty bearer token", {{"Authorization", "Bearer "}}},
        {"a token replaced by a renewal", authorised(replaced.access)},
    };
    // Each case hits all five routes, and every answer must be 401 with a body that decodes as an
    // ErrorBody.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<httplib::Result> answers;
        answers.push_back(api->Post("/v1/forms/upload",
                                    c.headers,
                                    httplib::MultipartFormDataItems{{"files", "%PDF-", "a.pdf", "application/pdf"}}));
        answers.push_back(
            api->Post("/v1/sessions", c.headers, R"({"form_id":"f","profile_ids":[]})", "application/json"));
        answers.push_back(api->Get("/v1/sessions/some-session", c.headers));
        answers.push_back(api->Get("/v1/profiles?page=1&size=100&status=Active", c.headers));
        answers.push_back(api->Get("/v1/account/me", c.headers));
        for (const auto& answer : answers) {
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 401);
            EXPECT_TRUE(decode_body<api::ErrorBody>(answer->body).has_value()) << answer->body;
        }
    }
    EXPECT_EQ(get("/v1/account/me")->status, 200) << "the renewed token is accepted";
    // Refused requests leave no trace: nothing is uploaded and no session request is captured.
    EXPECT_TRUE(service->uploaded_forms().empty());
    EXPECT_TRUE(service->session_requests().empty());
}

TEST(FillServiceExpiry, AnExpiredAccessTokenIsRefused)
{
    SignInSiteOptions options;
    // A lifetime of 0 makes the access token expired as soon as it is issued.
    options.access_token_lifetime = 0;
    SignInSite site(options);
    httplib::Client sign_in(site.base_url());
    const Tokens tokens = signed_in(sign_in);
    FillService service(site);
    httplib::Client api(service.base_url());
    const auto answer = api.Get("/v1/account/me", {{"Authorization", "Bearer " + tokens.access}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401);
}

TEST_F(FillServiceTest, UploadedFormFillsOverAFewPollsAndDownloadsAsAValidPdf)
{
    FillServiceOptions options;
    // With four polls the answers go: an empty status, started with 0 filled, started with 1, then
    // completed with 2, which stays completed.
    options.polls_until_completed = 4;
    start(options);
    const std::string form_id = uploaded_form_id();
    const auto session = create_session(json_session_body(form_id));
    ASSERT_TRUE(session);
    ASSERT_EQ(session->status, 201);
    const auto session_id = decode_body<api::CreateSessionResponse>(session->body);
    ASSERT_TRUE(session_id.has_value()) << session->body;

    ASSERT_EQ(service->uploaded_forms().size(), 1U);
    EXPECT_EQ(service->uploaded_forms()[0].file_name, "tax.pdf");
    EXPECT_EQ(service->uploaded_forms()[0].content_type, "application/pdf");
    EXPECT_EQ(service->uploaded_forms()[0].content, sample_form_pdf());
    ASSERT_EQ(service->session_requests().size(), 1U);
    const SessionRequest received = service->session_requests()[0];
    // A JSON session body is recorded with multipart false.
    EXPECT_FALSE(received.multipart);
    EXPECT_EQ(received.form_id, form_id);
    EXPECT_EQ(received.profile_ids, (std::vector<std::string>{"profile-personal", "profile-work"}));
    EXPECT_EQ(received.text_info, " ");

    EXPECT_EQ(polled_status(session_id->session_id), api::SessionStatus{});
    EXPECT_EQ(polled_status(session_id->session_id), filling("running", "started", 0));
    EXPECT_EQ(polled_status(session_id->session_id), filling("running", "started", 1));
    // A PDF request made while filling is still running is refused with 409.
    EXPECT_EQ(get("/v1/sessions/" + session_id->session_id, "application/pdf")->status, 409) << "not filled yet";
    EXPECT_EQ(polled_status(session_id->session_id), filling("completed", "completed", 2));
    EXPECT_EQ(polled_status(session_id->session_id), filling("completed", "completed", 2)) << "completed stays";

    const auto pdf = get("/v1/sessions/" + session_id->session_id, "application/pdf");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    expect_valid_pdf(pdf->body);
}

TEST_F(FillServiceTest, MultipartSessionRequestIsReceivedPartByPart)
{
    start();
    const std::string form_id = uploaded_form_id();
    // Multipart fields use camelCase names. Repeated profileIds and files parts are each kept, in
    // the order they were sent.
    const auto answer = api->Post("/v1/sessions",
                                  authorised(),
                                  httplib::MultipartFormDataItems{
                                      {"formId", form_id, "", ""},
                                      {"textInfo", "born 1990", "", ""},
                                      {"profileIds", "profile-work", "", ""},
                                      {"profileIds", "profile-personal", "", ""},
                                      {"files", "first", "notes.txt", "text/plain"},
                                      {"files", "second", "notes.txt", "text/plain"},
                                  });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    ASSERT_EQ(service->session_requests().size(), 1U);
    const SessionRequest received = service->session_requests()[0];
    EXPECT_TRUE(received.multipart);
    EXPECT_EQ(received.form_id, form_id);
    EXPECT_EQ(received.text_info, "born 1990");
    EXPECT_EQ(received.profile_ids, (std::vector<std::string>{"profile-work", "profile-personal"}));
    ASSERT_EQ(received.files.size(), 2U);
    EXPECT_EQ(received.files[0].file_name, "notes.txt");
    EXPECT_EQ(received.files[0].content_type, "text/plain");
    EXPECT_EQ(received.files[0].content, "first");
    EXPECT_EQ(received.files[1].content, "second");
}

TEST_F(FillServiceTest, SessionCreationRefusesUnknownFormsAndMalformedBodies)
{
    start();
    const std::string form_id = uploaded_form_id();

    struct Case
    {
        const char* what;
        std::string body;
        int status;
    };

    // An unknown form gives 404. Structural problems give 400: a missing profile_ids, a number
    // among the ids, or a form-encoded body. Each answer carries an error body.
    const std::vector<Case> cases{
        {"a form this service never received", json_session_body("form-unknown"), 404},
        {"no profile_ids", nlohmann::json{{"form_id", form_id}}.dump(), 400},
        {"a number among the profile ids", nlohmann::json{{"form_id", form_id}, {"profile_ids", {1}}}.dump(), 400},
        {"not JSON", "form_id=" + form_id, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = create_session(c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_TRUE(decode_body<api::ErrorBody>(answer->body).has_value()) << answer->body;
    }
    // An unknown session id is also answered with 404.
    EXPECT_EQ(get("/v1/sessions/session-unknown")->status, 404);
}

TEST_F(FillServiceTest, ProfilesAndAccountAreAnswersTheProgramReads)
{
    start();
    const auto profiles = get("/v1/profiles?page=1&size=100&status=Active");
    ASSERT_TRUE(profiles);
    const auto decoded_profiles = decode_body<api::ProfilesResponse>(profiles->body);
    ASSERT_TRUE(decoded_profiles.has_value()) << profiles->body;
    ASSERT_EQ(decoded_profiles->profiles.size(), 2U);
    // The two profiles carry two files and one file respectively.
    EXPECT_EQ(decoded_profiles->profiles[0].file_count, 2U);
    EXPECT_EQ(decoded_profiles->profiles[1].file_count, 1U);

    const auto account = get("/v1/account/me");
    ASSERT_TRUE(account);
    EXPECT_EQ(decode_body<api::AccountMe>(account->body), (api::AccountMe{"test.user@example.com", "Test User"}));
}

TEST_F(FillServiceTest, ScriptedFailureAnswersItsRouteTheGivenNumberOfTimes)
{
    struct Case
    {
        ScriptedFailureKind kind;
        int status;
        std::optional<std::string> error_message;  // none: no error body
    };

    // Only payment_required carries an error message. malformed_answer answers 200 with a body
    // that decodes neither as AccountMe nor as ErrorBody.
    const std::vector<Case> cases{
        {ScriptedFailureKind::payment_required, 402, "No credits available. Please upgrade your plan to continue."},
        {ScriptedFailureKind::too_many_requests, 429, std::nullopt},
        {ScriptedFailureKind::server_error, 503, std::nullopt},
        {ScriptedFailureKind::malformed_answer, 200, std::nullopt},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // times = 2 makes the next two account_me requests fail. The profiles requests in between
        // do not use up that count, and the third account_me request succeeds.
        service->script_failure(ScriptedFailure{.kind = c.kind, .route = ServiceRoute::account_me, .times = 2});
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto failed = get("/v1/account/me");
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->status, c.status);
            EXPECT_FALSE(decode_body<api::AccountMe>(failed->body).has_value());
            const auto error = decode_body<api::ErrorBody>(failed->body);
            EXPECT_EQ(error ? std::optional(error->error_message) : std::nullopt, c.error_message);
            EXPECT_EQ(get("/v1/profiles")->status, 200) << "other routes keep working";
        }
        EXPECT_EQ(get("/v1/account/me")->status, 200) << "the route recovers";
    }
}

TEST_F(FillServiceTest, SessionRequestsAnsweredWithAFailureAreStillCaptured)
{
    FillServiceOptions options;
    // A failure can also be scripted at construction. Session requests answered with a failure are
    // still recorded, so three calls give three captures.
    options.failure = {.kind = ScriptedFailureKind::server_error, .route = ServiceRoute::session_creation, .times = 2};
    start(options);
    const std::string form_id = uploaded_form_id();
    const std::string body = json_session_body(form_id);
    EXPECT_EQ(create_session(body)->status, 503);
    EXPECT_EQ(create_session(body)->status, 503);
    EXPECT_EQ(create_session(body)->status, 201);
    EXPECT_EQ(service->session_requests().size(), 3U);
}

}  // namespace
}  // namespace quillbird::fakes
