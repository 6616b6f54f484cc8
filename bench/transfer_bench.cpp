// One transfer through the program's own code against a loopback server, timed and with the growth of the
// process's resident memory while it ran:
//   transfer_bench filled <server URL> <folder>        the filled PDF of a session, saved beside <folder>/form.pdf
//   transfer_bench drive <server URL> <folder>         a Drive file's content, saved as <folder>/bench.pdf
//   transfer_bench upload <server URL> <source file>   a fill session sent with the file as its one source file
// Prints one JSON line: {"seconds", "growthKiB"} or {"error"}.
#include "api/session_request.hpp"
#include "auth/token_store.hpp"
#include "fill/download.hpp"
#include "integrations/google/drive/media_download.hpp"
#include "support/fake_app.hpp"
#include "support/run_to_end.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using namespace quillbird;

std::int64_t status_kib(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stoll(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// The peak so far becomes the present size, so the peak read later is the transfer's own.
void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <typename T>
std::optional<std::string> error_of(const Result<T>& result)
{
    if (result) {
        return std::nullopt;
    }
    return result.error().message() + " (" + result.error().to_json().dump() + ")";
}

std::optional<std::string> run(const std::string& kind, testing::FakeApp& fake, const std::string& target)
{
    const app::AppHandle app = fake.handle();
    if (kind == "filled") {
        fake.state.set_current_pdf_path((std::filesystem::path(target) / "form.pdf").string());
        return error_of(testing::run_to_end(fill::download_filled(app, "bench")));
    }
    if (kind == "drive") {
        const api::HttpClient client;
        const integrations::google::drive::MediaDownload download{.file_id = "bench",
                                                                  .resource_key = std::nullopt,
                                                                  .folder = target,
                                                                  .file_name = "bench.pdf",
                                                                  .report = {},
                                                                  .cancel = nullptr};
        return error_of(
            testing::run_to_end(integrations::google::drive::download_drive_media(app, client, "token", download)));
    }
    if (kind == "upload") {
        const api::SessionRequest request{
            .form_id = "form", .text_info = "", .profile_ids = {}, .file_paths = {target}};
        return error_of(testing::run_to_end(api::create_session(app, request)));
    }
    return "unknown transfer " + kind;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: transfer_bench filled|drive|upload <server URL> <folder or file>\n";
        return 2;
    }
    testing::FakeApp fake;
    fake.endpoints.api_base = argv[2];
    fake.endpoints.google_drive_api = argv[2];
    const app::AppHandle app = fake.handle();
    if (!auth::save_tokens(app, auth::TokenResponse{"access", 86400, "refresh", "bearer"})) {
        std::cout << R"({"error":"could not store the sign-in"})" << std::endl;
        return 1;
    }

    const std::int64_t before = status_kib("VmRSS");
    reset_peak();
    const auto start = std::chrono::steady_clock::now();
    const auto failure = run(argv[1], fake, argv[3]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::int64_t peak = status_kib("VmHWM");

    nlohmann::json out;
    if (failure) {
        out["error"] = *failure;
    } else {
        out = {{"seconds", took.count()}, {"growthKiB", peak - before}};
    }
    std::cout << out.dump() << std::endl;
    return failure ? 1 : 0;
}
