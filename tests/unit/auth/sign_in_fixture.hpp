// A signed-in (or not) application whose sign-in site is a loopback fake.
#pragma once

#include "auth/token_store.hpp"
#include "support/fake_app.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::auth {

inline constexpr std::string_view kTokenPath = "/desktop/token";

// A well-formed token reply.
inline std::string token_reply(std::string_view access_token,
                               std::string_view refresh_token,
                               std::uint64_t expires_in = 3600,
                               std::string_view token_type = "bearer")
{
    return fmt::format(R"({{"access_token":"{}","expires_in":{},"refresh_token":"{}","token_type":"{}"}})",
                       access_token,
                       expires_in,
                       refresh_token,
                       token_type);
}

inline testing::Answer reply(std::string_view access_token, std::string_view refresh_token)
{
    return testing::Answer::with_status(200, token_reply(access_token, refresh_token));
}

inline testing::Answer no_answer()
{
    testing::Answer answer;
    answer.drop = true;
    return answer;
}

// A 200 token reply whose connection ends (after `hold`) before the announced body is complete.
inline testing::Answer cut_off_reply(std::chrono::milliseconds hold = std::chrono::milliseconds(0))
{
    testing::Answer answer = reply("new-access", "new-refresh");
    answer.cut_after = 10;
    answer.hold = hold;
    return answer;
}

class SignInFixture : public ::testing::Test
{
protected:
    SignInFixture() { fake.endpoints.sign_in_base = server.url(); }

    // What a finished sign-in leaves: both tokens, the access token valid for `expires_in` (less 30 s).
    void sign_in(std::string_view access_token = "old-access",
                 std::string_view refresh_token = "old-refresh",
                 std::uint64_t expires_in = 3600)
    {
        ASSERT_TRUE(
            save_tokens(app, TokenResponse{std::string(access_token), expires_in, std::string(refresh_token), "bearer"})
                .has_value());
    }

    void let_access_token_expire() { fake.clock.advance(std::chrono::hours(2)); }

    void script_token_endpoint(std::vector<testing::Answer> answers)
    {
        server.on("POST", std::string(kTokenPath), std::move(answers));
    }

    std::optional<std::string> stored(std::string_view key)
    {
        const auto value = read_stored_token(app, key);
        EXPECT_TRUE(value.has_value());
        return value ? *value : std::nullopt;
    }

    std::vector<testing::CapturedRequest> token_requests() const { return server.requests(); }

    // The lines of one log target, without the others (the request logger, error constructors).
    std::vector<std::string> lines_of(std::string_view target) const { return log.lines_of(target); }

    // True when no log line holds any of the texts.
    bool logs_none_of(const std::vector<std::string>& secrets) const
    {
        const auto lines = log.lines();
        return std::none_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return std::any_of(secrets.begin(), secrets.end(), [&](const std::string& secret) {
                return line.find(secret) != std::string::npos;
            });
        });
    }

    testing::FakeServer server;
    testing::FakeApp fake;
    app::AppHandle app = fake.handle();
    testing::LogCapture log;
};

}  // namespace quillbird::auth
