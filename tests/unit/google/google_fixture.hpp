// A connected (or not) Google Drive whose token endpoint and Drive API are one loopback fake.
#pragma once

#include "integrations/google/service.hpp"
#include "integrations/google/token_lifetime.hpp"
#include "integrations/google/token_store.hpp"
#include "support/fake_app.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillbird {

// Failed expectations name the token or the error's message instead of bytes.
template <typename T>
void PrintTo(const Result<T>& result, std::ostream* out)
{
    // Prints "success" for a void Result, because there is no value to show, and otherwise the
    // value or the error's message.
    if (result) {
        if constexpr (std::is_void_v<T>) {
            *out << "success";
        } else {
            *out << ::testing::PrintToString(*result);
        }
    } else {
        *out << "error: " << result.error().message();
    }
}

}  // namespace quillbird

namespace quillbird::integrations::google {

// The fake server's path for the token endpoint: the constructor builds the token URL from it and
// script_token_endpoint registers POST answers under it, so the two always agree.
inline constexpr std::string_view kTokenPath = "/token";
// Every store helper here gets this same file name, so what the tests write is what the code under
// test reads.
inline constexpr std::string_view kStoreFile = "google_drive_tokens.json";
// Expected when there is no stored connection or when a renewal is refused, as the picker tests
// check.
inline constexpr std::string_view kExpired = "Your Google Drive connection has expired. Please reconnect in Settings.";
inline constexpr std::string_view kUnavailable =
    "Google Drive is temporarily unavailable. Please try again in a moment.";
inline constexpr std::string_view kAllScopes =
    "openid https://www.googleapis.com/auth/drive.file https://www.googleapis.com/auth/userinfo.email";

// Builds a token endpoint body with expires_in 3599. The doubled braces are fmt escapes for
// literal braces.
inline std::string google_token_reply(std::string_view access_token,
                                      std::string_view scope = kAllScopes,
                                      std::string_view token_type = "Bearer")
{
    return fmt::format(R"({{"access_token":"{}","expires_in":3599,"scope":"{}","token_type":"{}","id_token":"x"}})",
                       access_token,
                       scope,
                       token_type);
}

// What a connect to account B leaves, over whatever was stored.
inline void connect_account_b(const app::AppHandle& handle)
{
    // ASSERT_TRUE needs a void function, and a failure here returns only from this helper, not
    // from the calling test.
    ASSERT_TRUE(store_google_connection(handle,
                                        kStoreFile,
                                        {.access_token = "b-access",
                                         .lifetime_seconds = 7200,
                                         .refresh_token = "b-refresh",
                                         .email = "b@example.com",
                                         .user_id = "222"})
                    .has_value());
}

class GoogleFixture : public ::testing::Test
{
protected:
    // Pins the clock to kNow so stored lifetimes give exact expiries, and points both Google
    // endpoints at the loopback fake.
    GoogleFixture()
    {
        fake.clock.set(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
        fake.endpoints.google_token = server.url(kTokenPath);
        fake.endpoints.google_drive_api = server.url("/drive/v3");
    }

    static constexpr std::uint64_t kNow = 1'738'281'600;

    // What a finished connect leaves: the access token valid for an hour (less 30 s), the account's e-mail and id.
    void connect(std::optional<std::string> refresh_token = "old-refresh")
    {
        // Passing std::nullopt as refresh_token sets up a connection that has no refresh token.
        ASSERT_TRUE(store_google_tokens(app, kStoreFile, "old-access", 3600, refresh_token).has_value());
        ASSERT_TRUE(store_google_email(app, kStoreFile, "ada@example.com").has_value());
        ASSERT_TRUE(store_google_user_id(app, kStoreFile, "1234567890").has_value());
    }

    // Moves the clock a full hour past connect(), which lies beyond the expiry that connect's
    // comment puts 30 s short of the hour.
    void let_access_token_expire() { fake.clock.advance(std::chrono::hours(1)); }

    void script_token_endpoint(std::vector<testing::Answer> answers)
    {
        // The answers registered here are what a POST to kTokenPath gets.
        server.on("POST", std::string(kTokenPath), std::move(answers));
    }

    std::optional<std::string> stored(std::string_view key)
    {
        // A failed read is recorded as a test failure, but nullopt is still returned so the
        // caller's expectation can run.
        const auto value = read_store_string(app, kStoreFile, key);
        EXPECT_TRUE(value.has_value());
        return value.value_or(std::nullopt);
    }

    // Checks only these three keys; the stored user id is not looked at.
    bool store_is_empty() { return !stored("access_token") && !stored("refresh_token") && !stored("email"); }

    std::vector<testing::EmittedEvent> disconnect_events() const { return fake.events.emitted(); }

    static std::vector<testing::EmittedEvent> one_disconnect_event()
    {
        // The one event a disconnect should emit: kDisconnectedEvent with the service name.
        return {{std::string(kDisconnectedEvent), "Google Drive"}};
    }

    // Members are built in declaration order. The log capture is built first, and app depends on
    // fake being built before it.
    testing::LogCapture log;
    testing::FakeServer server;
    testing::FakeApp fake;
    app::AppHandle app = fake.handle();
};

}  // namespace quillbird::integrations::google
