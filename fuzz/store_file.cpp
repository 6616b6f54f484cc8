// A store file in the data folder, as any program of the user's could have left it, read by every feature that
// keeps one: settings, sign-in tokens, release notes, the Google connection.
#include "auth/token_store.hpp"
#include "fuzz_app.hpp"
#include "harness.hpp"
#include "integrations/google/service.hpp"
#include "integrations/google/token_store.hpp"
#include "release_notes/commands.hpp"
#include "release_notes/store.hpp"
#include "settings/settings_store.hpp"
#include "settings/window_settings.hpp"
#include "support/temp_dir.hpp"

#include <array>
#include <filesystem>

using namespace quillbird;

namespace {

constexpr std::array<std::string_view, 4> kStoreFiles{
    settings::kSettingsFile, auth::kTokenStoreFile, release_notes::kReleaseNotesFile, "google_drive_tokens.json"};

void read_every_store(const app::AppHandle& app)
{
    [[maybe_unused]] const auto loaded = settings::load_settings(app);
    settings::restore_window_settings(app);
    [[maybe_unused]] const auto token = auth::read_stored_token(app, "access_token");
    [[maybe_unused]] const auto unexpired = auth::has_unexpired_access_token(app);
    [[maybe_unused]] const auto notes = release_notes::get_cached_release_notes(app, "1.9.0");
    [[maybe_unused]] const auto acknowledged = release_notes::get_last_acknowledged_version(app);
    [[maybe_unused]] const auto due = release_notes::check_whats_new(app, "1.9.0");
    const auto drive_file = integrations::google::kGoogleDrive.token_store_file;
    [[maybe_unused]] const auto email = integrations::google::read_store_string(app, drive_file, "email");
    [[maybe_unused]] const auto refresh = integrations::google::has_refresh_token(app, drive_file);
    [[maybe_unused]] const auto google_token = integrations::google::has_unexpired_service_token(app, drive_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::FuzzApp fuzz_app;
    static const testing::TempDir folder;
    const auto content = fuzz::text_of(data, size);
    for (const auto file : kStoreFiles) {
        folder.write(file, content);
    }
    // A fresh set of stores, so each input is read from its file rather than from memory.
    store::StoreFiles stores(folder.path());
    read_every_store(fuzz_app.handle_with(stores));
    return 0;
}
