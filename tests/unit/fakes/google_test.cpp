/*
 * Drives the program's Google Drive connect flow against a fake Google server that runs inside the
 * test. ConnectThroughStandIn points the program's auth, token and userinfo endpoints at the fake.
 * When the program opens the consent URL, it starts a thread that acts as the browser: the thread
 * fetches the consent page, follows the link with the chosen id and records the status of the
 * redirect to the program's loopback listener. connect runs the command to completion and only
 * then joins that thread, so redirect_status is read after the thread has written it. The tests
 * check the stored tokens and the fake's counters of code exchanges and renewals.
 */
#include "fakes/google.hpp"

#include "integrations/google/connect_commands.hpp"
#include "integrations/google/token_store.hpp"
#include "oauth/query_param.hpp"
#include "support/fake_app.hpp"
#include "support/run_to_end.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <httplib.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quillbird::fakes {
namespace {

using integrations::google::GoogleServiceStatus;

// The program, pointed at the stand-in, and a browser that follows the consent page's link `link_id`.
class ConnectThroughStandIn
{
public:
    explicit ConnectThroughStandIn(std::string link_id)
    {
        fake.endpoints.google_auth = google.auth_url();
        fake.endpoints.google_token = google.token_url();
        fake.endpoints.google_userinfo = google.userinfo_url();
        // The browser runs on its own thread so the open call returns and the command can go on to
        // wait for the redirect that the thread later delivers.
        fake.opener.on_open = [this, link_id = std::move(link_id)](const std::string& url) {
            browser = std::thread([this, url, link_id] { follow(url, link_id); });
        };
    }

    Result<GoogleServiceStatus> connect()
    {
        auto status = testing::run_to_end(integrations::google::connect_google_drive(app, *fake.google_connect));
        // Joining here, after the command has finished, makes the thread's write to
        // redirect_status visible to the test and keeps the thread from outliving the fixture.
        browser.join();
        return status;
    }

    std::optional<std::string> stored(std::string_view key)
    {
        // A failed read of the store collapses into the same nullopt as an absent key.
        return integrations::google::read_store_string(app, "google_drive_tokens.json", key).value_or(std::nullopt);
    }

    Google google;
    testing::FakeApp fake;
    app::AppHandle app = fake.handle();
    std::thread browser;
    // Stays 0 until the browser thread finishes; -1 means the loopback request got no answer at
    // all.
    int redirect_status = 0;

private:
    void follow(const std::string& url, const std::string& link_id)
    {
        httplib::Client consent(google.base_url());
        consent.set_url_encode(false);  // sent as a browser sends it
        // The opened URL starts with the fake's base URL, so what follows it is the path and query
        // to request.
        const auto page = consent.Get(url.substr(google.base_url().size()));
        ASSERT_TRUE(page && page->status == 200);
        std::smatch found;
        ASSERT_TRUE(std::regex_search(page->body, found, std::regex("id=\"" + link_id + "\" href=\"([^\"]+)\"")));
        // The page escapes & as &amp; inside href, which would otherwise reach the query as a
        // parameter named "amp;".
        const std::string link = std::regex_replace(found[1].str(), std::regex("&amp;"), "&");
        const auto path = link.find('?');
        // The redirect is split at its '?': the client is built from what precedes it, and the
        // query onward is sent as the request target.
        httplib::Client loopback(link.substr(0, path));
        loopback.set_url_encode(false);
        const auto answer = loopback.Get(link.substr(path));
        redirect_status = answer ? answer->status : -1;
    }
};

TEST(GoogleStandIn, AConnectThroughItsConsentPageStoresAWorkingConnection)
{
    ConnectThroughStandIn run("continue");

    EXPECT_EQ(run.connect(), (Result<GoogleServiceStatus>(GoogleServiceStatus{true, "test.user@example.com"})));
    EXPECT_EQ(run.redirect_status, 200);
    EXPECT_EQ(run.google.code_exchanges(), 1);
    // The stored access token is one the fake recognizes as its own.
    EXPECT_TRUE(run.google.accepts_access_token(*run.stored(integrations::google::kGoogleAccessTokenKey)));
    EXPECT_EQ(run.stored(integrations::google::kGoogleUserIdKey), "100000000000000000001");
}

TEST(GoogleStandIn, ItsCancelLinkRefusesConsent)
{
    ConnectThroughStandIn run("deny");

    EXPECT_EQ(
        run.connect(),
        (Result<GoogleServiceStatus>(std::unexpected(AppError::integration_message("Connection was canceled.")))));
    // The cancel link brings the loopback an error redirect, which it answers with 400, and no
    // code is exchanged.
    EXPECT_EQ(run.redirect_status, 400);
    EXPECT_EQ(run.google.code_exchanges(), 0);
}

TEST(GoogleStandIn, RenewsWithTheRefreshTokenUntilToldToRefuse)
{
    ConnectThroughStandIn run("continue");
    ASSERT_TRUE(run.connect().has_value());
    const auto refresh = *run.stored(integrations::google::kGoogleRefreshTokenKey);
    httplib::Client token(run.google.base_url());
    const httplib::Params form{
        {"client_id", "id"}, {"client_secret", "secret"}, {"grant_type", "refresh_token"}, {"refresh_token", refresh}};

    const auto renewed = token.Post("/token", form);
    ASSERT_TRUE(renewed && renewed->status == 200);
    const auto reply = nlohmann::json::parse(renewed->body);
    // A renewal hands back only a new access token, not a new refresh token.
    EXPECT_FALSE(reply.contains("refresh_token"));
    EXPECT_TRUE(run.google.accepts_access_token(reply.at("access_token").get<std::string>()));
    EXPECT_EQ(run.google.renewals(), 1);

    // With refusal switched on, the same form that just succeeded is answered with 400.
    run.google.reject_refreshes(true);
    const auto refused = token.Post("/token", form);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
}

}  // namespace
}  // namespace quillbird::fakes
