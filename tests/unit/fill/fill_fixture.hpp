// A signed-in application whose service is a loopback fake, with a PDF form on disk.
#pragma once

#include "app/app_state.hpp"
#include "auth/token_store.hpp"
#include "support/fake_app.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbird::fill {

// Default bytes that make_current writes as the form; upload checks compare the uploaded part
// against them.
inline constexpr std::string_view kPdfBytes = "%PDF-1.7\nform\n%%EOF\n";
// Body served as the filled PDF, which download checks compare byte for byte with the saved file.
inline constexpr std::string_view kFilledBytes = "%PDF-1.7\nfilled\n%%EOF\n";

inline testing::Answer ok_json(std::string body)
{
    return testing::Answer::with_status(200, std::move(body));
}

inline testing::Answer pdf_answer(std::string_view bytes)
{
    testing::Answer answer = testing::Answer::with_status(200, std::string(bytes));
    answer.content_type = "application/pdf";
    return answer;
}

inline testing::Answer no_answer()
{
    testing::Answer answer;
    answer.drop = true;
    return answer;
}

class FillFixture : public ::testing::Test
{
protected:
    // The body runs after every member is built, so server.url() is ready; pointing api_base at it
    // first sends every request of a test to the loopback server, and the saved token is what
    // later shows up as "Bearer access-1".
    FillFixture()
    {
        fake.endpoints.api_base = server.url();
        const auto saved = auth::save_tokens(app, auth::TokenResponse{"access-1", 86400, "refresh-1", "bearer"});
        EXPECT_TRUE(saved.has_value());
    }

    // Writes a PDF below the temp folder and makes it current.
    std::string make_current(std::string_view relative, std::string_view bytes = kPdfBytes)
    {
        const auto path = fake.temp.write(relative, bytes).string();
        fake.state.set_current_pdf_path(path);
        return path;
    }

    // Keeps captured requests whose method and path match exactly, in arrival order; an empty
    // vector means none matched.
    std::vector<testing::CapturedRequest> requests_to(std::string_view method, std::string_view path) const
    {
        std::vector<testing::CapturedRequest> found;
        for (auto& request : server.requests()) {
            if (request.method == method && request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    testing::FakeServer server;
    testing::FakeApp fake;
    // Initialised from fake, so fake must stay declared above it.
    app::AppHandle app = fake.handle();
    testing::LogCapture logs;
};

}  // namespace quillbird::fill
