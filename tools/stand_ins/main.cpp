// Runs the stand-in services on 127.0.0.1 so the whole program can be used on one machine. See kUsage.
// Point the program at them with QUILLBIRD_SIGN_IN_BASE_URL, QUILLBIRD_API_BASE_URL, the QUILLBIRD_GOOGLE_*
// addresses, QUILLBIRD_RELEASE_TAGS_API_URL and QUILLBIRD_UPDATE_ENDPOINT (builds with test hooks).
// Ends on SIGINT or SIGTERM.
#include "fakes/fill_service.hpp"
#include "fakes/google.hpp"
#include "fakes/google_drive.hpp"
#include "fakes/release_host.hpp"
#include "fakes/sample_pdfs.hpp"
#include "fakes/sign_in_site.hpp"
#include "fakes/update_host.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Printed to standard output for --help with status 0, and to standard error after a parse error
// with status 2.
constexpr std::string_view kUsage = R"(usage: quillbird-stand-ins [options]
  --help                        show this text
  --port N                      sign-in site port (default: any free port)
  --api-port N                  form-filling service port (default: any free port)
  --google-port N               Google's port (default: any free port)
  --drive-port N                Google Drive's port (default: any free port)
  --release-port N              the release host's port (default: any free port)
  --update-port N               the update host's port (default: any free port)
  --port-file FILE              once all listen, write FILE with six lines: the sign-in site's base URL,
                                the form-filling service's base URL, Google's base URL, Drive's, the
                                release host's releases-by-tag address, then the update manifest's address
  --access-token-lifetime S     seconds an access token stays valid (default 3600)
  --reject-refreshes            answer every token renewal with invalid_grant
  --polls-until-completed N     the status poll that first reads "completed" (default 4)
  --fail KIND                   scripted failure: payment (402), busy (429), server-error (503),
                                malformed (200 with cut-off JSON)
  --fail-route ROUTE            only this route fails: upload, session, status, pdf, profiles, account
                                (default: every route)
  --fail-times N                fail N answers, then work again (default: every answer)
  --write-sample-form PATH      write a small fillable PDF form to PATH and exit
  --drive-uploads-dir DIR       write each file uploaded to Drive into DIR as N-NAME, with N.json holding
                                its name and parents (N counts from 1)
  --drive-hold-media-after N    send the first N bytes of the Drive file's content, then wait for SIGUSR1
  --update-package FILE         publish FILE as the update's installer (default: no update; the manifest
                                answers 204)
  --update-signature FILE       the installer's minisign signature file (with --update-package)
  --update-version V            the published version (default 1.10.0)
)";

// Written by the signal handlers and polled by the loop in run_services every 100 ms.
std::atomic<bool> stop{false};
// The loop clears this with exchange(false), so several SIGUSR1 between two polls lead to a single
// release_media call.
std::atomic<bool> media_release_asked{false};

// Only sets the flag. The services are destroyed when run_services returns and its locals go out
// of scope.
extern "C" void request_stop(int)
{
    stop = true;
}

extern "C" void request_media_release(int)
{
    media_release_asked = true;
}

// The per-service option structs are filled directly by their flags. The paths are kept apart
// because run_services or main reads the files or writes to them.
struct Arguments
{
    quillbird::fakes::SignInSiteOptions sign_in;
    quillbird::fakes::FillServiceOptions service;
    quillbird::fakes::GoogleOptions google;
    quillbird::fakes::GoogleDriveOptions drive;
    quillbird::fakes::ReleaseHostOptions release_host;
    quillbird::fakes::UpdateHostOptions update_host;
    // This path and update_signature_path are either both set or both empty, as parsed_arguments
    // enforces; the files themselves are read only in run_services.
    std::string update_package_path;
    std::string update_signature_path;
    std::string port_file;
    std::string sample_form_path;
    std::string drive_uploads_dir;
    // When empty, the Drive sample file's content is sent without pausing.
    std::optional<std::size_t> drive_hold_media_after;
    // When set, main prints the usage and returns 0 before acting on any other flag.
    bool show_usage = false;
};

const std::map<std::string, quillbird::fakes::ScriptedFailureKind> kFailureKinds{
    {"payment", quillbird::fakes::ScriptedFailureKind::payment_required},
    {"busy", quillbird::fakes::ScriptedFailureKind::too_many_requests},
    {"server-error", quillbird::fakes::ScriptedFailureKind::server_error},
    {"malformed", quillbird::fakes::ScriptedFailureKind::malformed_answer},
};

const std::map<std::string, quillbird::fakes::ServiceRoute> kRoutes{
    {"upload", quillbird::fakes::ServiceRoute::form_upload},
    {"session", quillbird::fakes::ServiceRoute::session_creation},
    {"status", quillbird::fakes::ServiceRoute::session_status},
    {"pdf", quillbird::fakes::ServiceRoute::filled_pdf},
    {"profiles", quillbird::fakes::ServiceRoute::profiles},
    {"account", quillbird::fakes::ServiceRoute::account_me},
};

// The exception names the bad value. main catches it and prints the usage after it.
template <typename T>
T looked_up(const std::map<std::string, T>& table, const std::string& name)
{
    const auto found = table.find(name);
    if (found == table.end()) {
        throw std::invalid_argument("unknown value " + name);
    }
    return found->second;
}

// Creates the failure on first use, so --fail-route and --fail-times may come before or after
// --fail. Repeating a flag overwrites its field.
quillbird::fakes::ScriptedFailure& failure_of(Arguments& arguments)
{
    if (!arguments.service.failure) {
        arguments.service.failure.emplace();
    }
    return *arguments.service.failure;
}

// Throws on an unknown flag, a missing value or a value that is not a number or a known name.
Arguments parsed_arguments(int argc, char** argv)
{
    Arguments arguments;
    // Kept aside and applied after the loop. This lets the check below tell a failure created only
    // by --fail-route or --fail-times from one that has --fail.
    std::optional<quillbird::fakes::ScriptedFailureKind> kind;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Advancing i here means the loop never reads a value as a flag. When the flag is the last
        // argument, it throws instead.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(flag + " needs a value");
            }
            return argv[++i];
        };
        if (flag == "--help") {
            arguments.show_usage = true;
        } else if (flag == "--port") {
            // std::stoi throws on text that does not start with a number. The cast reduces values
            // outside 0..65535 modulo 65536, so 70000 becomes 4464.
            arguments.sign_in.port = static_cast<std::uint16_t>(std::stoi(value()));
        } else if (flag == "--api-port") {
            arguments.service.port = static_cast<std::uint16_t>(std::stoi(value()));
        } else if (flag == "--google-port") {
            arguments.google.port = static_cast<std::uint16_t>(std::stoi(value()));
        } else if (flag == "--drive-port") {
            arguments.drive.port = static_cast<std::uint16_t>(std::stoi(value()));
        } else if (flag == "--release-port") {
            arguments.release_host.port = static_cast<std::uint16_t>(std::stoi(value()));
        } else if (flag == "--update-port") {
            arguments.update_host.port = static_cast<std::uint16_t>(std::stoi(value()));
        } else if (flag == "--update-package") {
            arguments.update_package_path = value();
        } else if (flag == "--update-signature") {
            arguments.update_signature_path = value();
        } else if (flag == "--update-version") {
            arguments.update_host.version = value();
        } else if (flag == "--port-file") {
            arguments.port_file = value();
        } else if (flag == "--access-token-lifetime") {
            arguments.sign_in.access_token_lifetime = std::stoull(value());
        } else if (flag == "--reject-refreshes") {
            arguments.sign_in.reject_refreshes = true;
        } else if (flag == "--polls-until-completed") {
            arguments.service.polls_until_completed = std::stoi(value());
        } else if (flag == "--fail") {
            kind = looked_up(kFailureKinds, value());
        } else if (flag == "--fail-route") {
            failure_of(arguments).route = looked_up(kRoutes, value());
        } else if (flag == "--fail-times") {
            failure_of(arguments).times = std::stoi(value());
        } else if (flag == "--write-sample-form") {
            arguments.sample_form_path = value();
        } else if (flag == "--drive-uploads-dir") {
            arguments.drive_uploads_dir = value();
        } else if (flag == "--drive-hold-media-after") {
            arguments.drive_hold_media_after = std::stoull(value());
        } else {
            throw std::invalid_argument("unknown flag " + flag);
        }
    }
    // Comparing the two emptiness tests refuses exactly one of the pair being given; giving both
    // or neither passes.
    if (arguments.update_package_path.empty() != arguments.update_signature_path.empty()) {
        throw std::invalid_argument("--update-package and --update-signature go together");
    }
    // Without --fail, a failure can only exist because --fail-route or --fail-times created it, so
    // it is refused.
    if (kind) {
        failure_of(arguments).kind = *kind;
    } else if (arguments.service.failure) {
        throw std::invalid_argument("--fail-route and --fail-times need --fail");
    }
    return arguments;
}

// Throws when the file cannot be read.
std::string read_file(const std::string& path)
{
    // Binary mode keeps the installer and signature bytes unchanged by newline translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("could not read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Truncates any existing file. A stream that failed to open or write stays failed through flush,
// so the bool answer covers both.
bool write_file(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    return static_cast<bool>(file.flush());
}

// Written under a temporary name and renamed, so a reader never sees half a file.
bool write_port_file(const std::string& path, const std::vector<std::string>& base_urls)
{
    // The rename replaces an existing port file in one step on POSIX.
    const std::string temporary = path + ".tmp";
    std::string lines;
    // Each URL ends with a newline, so six URLs give six lines in the caller's order.
    for (const auto& url : base_urls) {
        lines += url + '\n';
    }
    // The rename is tried only when the temporary file was fully written.
    return write_file(temporary, lines) && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The Drive PDF that Drive holds and the picker page offers.
const quillbird::fakes::PickerFile kSampleDriveFile{
    .id = "sample-form", .name = "Sample form.pdf", .parent_id = "sample-folder"};

// Writes the uploads after the first `written` into `dir`; answers how many are written now.
std::size_t write_new_uploads(const quillbird::fakes::GoogleDrive& drive, const std::string& dir, std::size_t written)
{
    // auto without a reference holds the list as a local value, so the loop works on one snapshot
    // while Drive keeps taking uploads.
    const auto uploads = drive.uploads();
    for (; written < uploads.size(); ++written) {
        const auto& upload = uploads[written];
        // Numbers count from 1, so the upload at index 2 becomes 3-NAME and 3.json.
        const std::string number = std::to_string(written + 1);
        const nlohmann::json metadata{{"name", upload.name}, {"parents", upload.parents}};
        if (!write_file(dir + "/" + number + "-" + upload.name, upload.content)
            || !write_file(dir + "/" + number + ".json", metadata.dump())) {
            // The counter still advances past a failed write, so that upload is not tried again.
            std::cerr << "could not write the upload into " << dir << '\n';
        }
    }
    return written;
}

// Builds every service, prints the addresses, writes the port file, then polls until a stop
// signal. The services live as locals for this whole function.
int run_services(const Arguments& arguments)
{
    // Copied because arguments is const; the sample file is added to what the picker offers.
    auto site_options = arguments.sign_in;
    site_options.picker_files.push_back(kSampleDriveFile);
    quillbird::fakes::SignInSite site(site_options);
    quillbird::fakes::FillService service(site, arguments.service);
    quillbird::fakes::Google google(arguments.google);
    auto drive_options = arguments.drive;
    // Drive checks each token by asking Google, which is captured by reference. google is declared
    // before drive, so it is destroyed after it.
    drive_options.accepts_access_token = [&google](const std::string& token) {
        return google.accepts_access_token(token);
    };
    quillbird::fakes::GoogleDrive drive(drive_options);
    // The PDF is stored under the same id the picker offers. hold_after pauses its content after
    // that many bytes until SIGUSR1.
    drive.add_file(kSampleDriveFile.id,
                   {.name = kSampleDriveFile.name,
                    .content = quillbird::fakes::sample_form_pdf(),
                    .resource_key = std::nullopt,
                    .media = {.hold_after = arguments.drive_hold_media_after}});
    quillbird::fakes::ReleaseHost release_host(arguments.release_host);
    auto update_options = arguments.update_host;
    if (!arguments.update_package_path.empty()) {
        // A missing file throws. Services already built are destroyed during unwinding, and main
        // reports the error with status 1.
        update_options.package = read_file(arguments.update_package_path);
        update_options.signature = read_file(arguments.update_signature_path);
    }
    quillbird::fakes::UpdateHost update_host(update_options);
    // std::endl flushes, so a process reading standard output sees the addresses at once.
    std::cout << "sign-in site: " << site.base_url() << '\n'
              << "fill service: " << service.base_url() << '\n'
              << "google: " << google.base_url() << '\n'
              << "google drive: " << drive.base_url() << '\n'
              << "release host: " << release_host.base_url() << '\n'
              << "update manifest: " << update_host.manifest_url() << std::endl;
    // Unlike the printed list, the fifth line is the release host's tags address, not its base
    // URL. A failed write ends with status 1 before the loop starts.
    if (!arguments.port_file.empty()
        && !write_port_file(arguments.port_file,
                            {site.base_url(),
                             service.base_url(),
                             google.base_url(),
                             drive.base_url(),
                             release_host.tags_api_url(),
                             update_host.manifest_url()})) {
        std::cerr << "could not write " << arguments.port_file << '\n';
        return 1;
    }
    // Count of Drive uploads already saved, passed into write_new_uploads and returned by it each
    // round.
    std::size_t uploads_written = 0;
    while (!stop) {
        // The 100 ms sleep bounds how late a stop or SIGUSR1 is noticed and how often uploads are
        // saved.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (media_release_asked.exchange(false)) {
            drive.release_media();
        }
        if (!arguments.drive_uploads_dir.empty()) {
            uploads_written = write_new_uploads(drive, arguments.drive_uploads_dir, uploads_written);
        }
    }
    return 0;
}

}  // namespace

// Exit status is 2 for bad arguments and 1 for a failed write or an exception from run_services.
// It is 0 after --help, after the sample form is written, or after a stop signal.
int main(int argc, char** argv)
{
    Arguments arguments;
    try {
        arguments = parsed_arguments(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n' << kUsage;
        return 2;
    }
    if (arguments.show_usage) {
        std::cout << kUsage;
        return 0;
    }
    // Writes the PDF and returns without starting services or installing handlers, whatever other
    // flags were given.
    if (!arguments.sample_form_path.empty()) {
        if (!write_file(arguments.sample_form_path, quillbird::fakes::sample_form_pdf())) {
            std::cerr << "could not write " << arguments.sample_form_path << '\n';
            return 1;
        }
        return 0;
    }
    // Handlers are installed only after parsing succeeds, so a signal arriving before this point
    // gets the default action.
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::signal(SIGUSR1, request_media_release);
    try {
        return run_services(arguments);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
