// One user's world for the fault matrix: signed in, Google Drive connected, a PDF form current, and every outside
// service played by one loopback fake. A fresh world for every case, so no case sees another's leftovers.
#pragma once

#include "app/commands.hpp"
#include "app/dispatcher.hpp"
#include "auth/token_store.hpp"
#include "integrations/google/token_store.hpp"
#include "support/call_command.hpp"
#include "support/fake_app.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillbird::faults {

inline constexpr std::string_view kPdf = "%PDF-1.7\nform\n%%EOF\n";
inline constexpr std::string_view kGoogleStore = "google_drive_tokens.json";

// Every regular file below a folder (hidden ones included) with its bytes.
inline std::map<std::string, std::string> files_below(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).string()] = testing::read_file(entry.path());
        }
    }
    return files;
}

class FaultWorld
{
public:
    FaultWorld()
    {
        auto& endpoints = fake.endpoints;
        endpoints.api_base = server.url();
        endpoints.sign_in_base = server.url();
        endpoints.google_token = server.url("/token");
        endpoints.google_drive_api = server.url("/drive/v3");
        endpoints.google_drive_upload = server.url("/upload/drive/v3");
        endpoints.release_tags_api = server.url("/tags");
        pdf = fake.temp.write("forms/tax.pdf", kPdf);
        fake.state.set_current_pdf_path(pdf.string());
        std::filesystem::create_directories(downloads);
    }

    void sign_in_and_connect()
    {
        ASSERT_TRUE(auth::save_tokens(app, auth::TokenResponse{"access-1", 86400, "refresh-1", "bearer"}));
        using namespace integrations::google;
        ASSERT_TRUE(store_google_tokens(app, kGoogleStore, "g-access", 3600, "g-refresh"));
        ASSERT_TRUE(store_google_email(app, kGoogleStore, "ada@example.com"));
        ASSERT_TRUE(store_google_user_id(app, kGoogleStore, "1234567890"));
    }

    // A command of the application's table, run to its end as the dispatcher runs it.
    app::Outcome call(std::string_view name, const nlohmann::json& args)
    {
        return testing::call_command(app::all_commands(), app, name, args);
    }

    std::optional<std::string> sign_in_refresh_token()
    {
        return auth::read_stored_token(app, auth::kRefreshTokenKey).value_or(std::nullopt);
    }

    std::optional<std::string> google_refresh_token()
    {
        return integrations::google::read_store_string(app, kGoogleStore, "refresh_token").value_or(std::nullopt);
    }

    testing::FakeServer server;
    testing::FakeApp fake;
    app::AppHandle app = fake.handle();
    testing::LogCapture logs;
    std::filesystem::path pdf;
    std::filesystem::path downloads = fake.temp.path() / "Downloads";
};

}  // namespace quillbird::faults
