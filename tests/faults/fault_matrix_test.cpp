// Every door that talks to a service or writes a file, under each fault that can reach it: a 429, a 5xx, a
// connection dropped mid-body, a full disk, a locked credential store. Whatever fails, the user's files, store files
// and secrets are as they were, nothing partial appears, and the failed command says what happened.
#include "fault_world.hpp"
#include "integrations/google/drive/intake.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace quillbird::faults {
namespace {

using testing::Answer;

// While alive, no file of this process may grow: writes fail with EFBIG as on a full disk.
class FullDisk
{
public:
    // Keeps the current limits so the destructor can put them back. Only the soft limit drops to 0
    // and the hard limit stays, so the process may raise it again without privilege.
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process when a write passes the limit; while it is ignored,
        // the write fails with EFBIG instead.
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    }

    // The limit is lifted before the old handler returns; in the other order, a write in between
    // could hit the limit under the default action and kill the test.
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_handler_);
    }

    // A copy would restore the limit and handler a second time when it was destroyed.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    sighandler_t previous_handler_ = SIG_DFL;
};

// TooManyRequests, ServerError and DroppedMidBody change the server's answer in play. FullDisk and
// LockedKeyring leave the answer successful and act on the local side: the file-size limit or the
// credential store.
enum class Fault
{
    TooManyRequests,
    ServerError,
    DroppedMidBody,
    FullDisk,
    LockedKeyring,
};

// A door: the route its exchange goes through, the answer that succeeds there, and the call a user makes.
struct Door
{
    // An empty method and path mean the door reaches no server route; play then installs nothing.
    std::string method;
    std::string path;
    Answer success;
    std::function<app::Outcome(FaultWorld&)> call;
};

Answer answer_of(std::string body, std::string content_type = "application/json")
{
    Answer answer = Answer::with_status(200, std::move(body));
    answer.content_type = std::move(content_type);
    return answer;
}

// Long enough that half of it is a body cut short, not an empty one.
const std::string kFilledPdf = "%PDF-1.7\nfilled\n" + std::string(4096, 'x') + "\n%%EOF\n";

Door sign_in_refresh()
{
    return {
        "POST",
        "/desktop/token",
        answer_of(R"({"access_token":"access-2","expires_in":3600,"refresh_token":"refresh-2","token_type":"bearer"})"),
        [](FaultWorld& world) {
            return world.call("refresh_access_token", nlohmann::json::object());
        }};
}

// The upload is the route under fault. The session answer is installed only when the call runs,
// after play, and always succeeds, so only the upload fails.
Door fill_submit()
{
    return {"POST", "/v1/forms/upload", answer_of(R"({"form_id":"form-1"})"), [](FaultWorld& world) {
                world.server.on("POST", "/v1/sessions", {answer_of(R"({"session_id":"s-1"})")});
                return world.call("submit_fill",
                                  {{"textInfo", "a"},
                                   {"profileIds", nlohmann::json::array()},
                                   {"filePaths", nlohmann::json::array()}});
            }};
}

Door filled_pdf_download()
{
    return {"GET", "/v1/sessions/s-1", answer_of(kFilledPdf, "application/pdf"), [](FaultWorld& world) {
                return world.call("download_filled", {{"sessionId", "s-1"}});
            }};
}

// Drive download is not a table command: it calls select_drive_pdf directly and turns its result
// into an Outcome, null on success and the error otherwise, so message_of treats it like the other
// doors.
Door drive_download()
{
    return {"GET", "/drive/v3/files/F1", answer_of(kFilledPdf, "application/pdf"), [](FaultWorld& world) {
                // The downloads folder comes from the world, so the saved file lands below the
                // temp folder that files_below compares.
                const integrations::google::drive::DriveFileSettings settings{.downloads_folder = [&world] {
                    return std::optional(world.downloads);
                }};
                const auto selected = testing::run_to_end(integrations::google::drive::select_drive_pdf(
                    world.app, {"F1", "Form.pdf", std::nullopt}, settings));
                return selected ? app::answer_null() : app::answer_error(selected.error());
            }};
}

Door drive_upload()
{
    return {"POST", "/upload/drive/v3/files", answer_of(R"({"kind":"drive#file","id":"n1"})"), [](FaultWorld& world) {
                return world.call("upload_to_drive", {{"localPath", world.pdf.string()}, {"folderId", nullptr}});
            }};
}

Door release_notes()
{
    return {"GET",
            "/tags/v1.9.0",
            answer_of(R"({"tag_name":"v1.9.0","body":"## What's New\n- faster","published_at":null})"),
            [](FaultWorld& world) {
                return world.call("get_release_notes", {{"version", "1.9.0"}});
            }};
}

// The settings save needs no server and gets only the full-disk row; the disk fault meets it at
// the settings file.
Door store_save()
{
    return {"", "", {}, [](FaultWorld& world) {
                return world.call("update_settings", {{"patch", {{"alwaysOnTop", true}}}});
            }};
}

// Installs on the door's route the answer its fault calls for, replacing the success answer.
void play(FaultWorld& world, const Door& door, Fault fault)
{
    if (door.path.empty()) {
        return;
    }
    Answer answer = door.success;
    switch (fault) {
    case Fault::TooManyRequests:
        answer = Answer::with_status(429, R"({"error_message":"Slow down."})");
        break;
    case Fault::ServerError:
        answer = Answer::with_status(503, R"({"error_message":"Busy."})");
        break;
    case Fault::DroppedMidBody:
        // An upload's body is the request: the connection drops before Drive answers.
        answer.drop = door.method == "POST" && door.path.starts_with("/upload/");
        // Half the success body is sent before the cut. For kFilledPdf, which is 16 + 4096 + 7 =
        // 4119 bytes, the cut comes after 2059 bytes, inside the run of 'x'.
        answer.cut_after = answer.body.size() / 2;
        break;
    // The exchange succeeds here, so the failure comes from the local write or the credential
    // store.
    case Fault::FullDisk:
    case Fault::LockedKeyring:
        break;
    }
    world.server.on(door.method, door.path, {answer});
}

// Turns any outcome into one comparable string. An unexpected success shows as "(answered ...)"
// with its JSON, and a dispatch failure shows its text, so a mismatch says what actually came
// back.
std::string message_of(const app::Outcome& outcome)
{
    if (outcome) {
        return "(answered " + outcome->dump() + ")";
    }
    if (const auto* error = std::get_if<AppError>(&outcome.error())) {
        return error->message();
    }
    return "(dispatch failure " + std::get<app::DispatchFailure>(outcome.error()).text + ")";
}

struct Case
{
    std::string name;
    std::function<Door()> door;
    Fault fault;
    std::string told;                        // what the failed command says
    // The default is the token sign_in_and_connect stores; any other value also turns off the
    // whole-credential-store comparison.
    std::string sign_in_kept = "refresh-1";  // the refresh token readable afterwards
};

const std::string kQuillbirdBusy = "Quillbird is temporarily unavailable. Please try again.";
const std::string kSessionExpired = "Session expired. Please sign in again.";
const std::string kSavedSession = "Could not access your saved session. Please sign in again.";
const std::string kNoReach = "Could not reach Quillbird. Please try again.";
const std::string kFilledFailed = "Could not download the filled PDF. Please try again.";
const std::string kFilledNotSaved = "Could not save the filled PDF. Please check your disk space and try again.";
const std::string kDriveBusy = "Google Drive is temporarily unavailable. Please try again in a moment.";
const std::string kDriveCutOff = "Could not download the file. Check your internet connection and try again.";
const std::string kDriveExpired = "Your Google Drive connection has expired. Please reconnect in Settings.";

TEST(FaultMatrix, NothingIsLostNothingPartialStaysAndTheUserIsTold)
{
    // The rows cover only pairs where the fault can reach the door: fill submit and Drive upload
    // have no full-disk row, and the settings save has only a full-disk row.
    const std::vector<Case> cases = {
        {"sign-in refresh, 429", sign_in_refresh, Fault::TooManyRequests, kSessionExpired},
        {"sign-in refresh, 5xx", sign_in_refresh, Fault::ServerError, kQuillbirdBusy},
        {"sign-in refresh, dropped mid-body", sign_in_refresh, Fault::DroppedMidBody, kNoReach},
        // The renewed tokens reach the credential store before the file fails; the file already lists them as
        // held there, so the renewal is kept rather than lost.
        {"sign-in refresh, full disk", sign_in_refresh, Fault::FullDisk, kSavedSession, "refresh-2"},
        {"sign-in refresh, locked keyring", sign_in_refresh, Fault::LockedKeyring, kSessionExpired},
        {"fill submit, 429", fill_submit, Fault::TooManyRequests, "Slow down."},
        {"fill submit, 5xx", fill_submit, Fault::ServerError, "Busy."},
        {"fill submit, dropped mid-body",
         fill_submit,
         Fault::DroppedMidBody,
         "Unexpected response format. Please try again."},
        {"fill submit, locked keyring", fill_submit, Fault::LockedKeyring, kSessionExpired},
        {"filled PDF download, 429", filled_pdf_download, Fault::TooManyRequests, "Slow down."},
        {"filled PDF download, 5xx", filled_pdf_download, Fault::ServerError, "Busy."},
        {"filled PDF download, dropped mid-body", filled_pdf_download, Fault::DroppedMidBody, kFilledFailed},
        {"filled PDF download, full disk", filled_pdf_download, Fault::FullDisk, kFilledNotSaved},
        {"filled PDF download, locked keyring", filled_pdf_download, Fault::LockedKeyring, kSessionExpired},
        {"Drive download, 429", drive_download, Fault::TooManyRequests, kDriveBusy},
        {"Drive download, 5xx", drive_download, Fault::ServerError, kDriveBusy},
        {"Drive download, dropped mid-body", drive_download, Fault::DroppedMidBody, kDriveCutOff},
        {"Drive download, full disk",
         drive_download,
         Fault::FullDisk,
         "Could not save the downloaded file. Please try again."},
        {"Drive download, locked keyring", drive_download, Fault::LockedKeyring, kDriveExpired},
        {"Drive upload, 429", drive_upload, Fault::TooManyRequests, kDriveBusy},
        {"Drive upload, 5xx", drive_upload, Fault::ServerError, kDriveBusy},
        {"Drive upload, dropped connection",
         drive_upload,
         Fault::DroppedMidBody,
         "Could not connect to Google Drive. Please check your internet connection."},
        {"Drive upload, locked keyring", drive_upload, Fault::LockedKeyring, kDriveExpired},
        {"release notes, 429",
         release_notes,
         Fault::TooManyRequests,
         "Could not fetch release notes. Please try again later"},
        {"release notes, 5xx", release_notes, Fault::ServerError, "Could not fetch release notes. Please try again"},
        {"release notes, dropped mid-body", release_notes, Fault::DroppedMidBody, "Could not parse release notes"},
        {"release notes, full disk",
         release_notes,
         Fault::FullDisk,
         "Could not save release notes cache. Please try again."},
        {"store save, full disk", store_save, Fault::FullDisk, "Could not save settings. Please try again."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh world for each row, so one row's leftover files or server routes cannot leak
        // into the next.
        FaultWorld world;
        world.sign_in_and_connect();
        const Door door = row.door();
        play(world, door, row.fault);
        // The snapshot comes after sign-in and play, before the call, so any file the call adds,
        // changes or leaves half-written shows as a difference.
        const auto files_before = files_below(world.fake.temp.path());
        const auto secrets_before = world.fake.credentials.secrets();
        // An unanswering store fails every get, set, remove and listing, as a locked keyring
        // would.
        if (row.fault == Fault::LockedKeyring) {
            world.fake.credentials.answering = false;
        }

        // The full-disk guard lives only inside this lambda, so the limit is lifted as soon as the
        // call returns, before anything reads or writes files for the checks.
        const auto outcome = [&] {
            if (row.fault == Fault::FullDisk) {
                const FullDisk full;
                return door.call(world);
            }
            return door.call(world);
        }();
        // Answering resumes before the checks, because reading the stored refresh tokens below
        // goes through the credential store.
        world.fake.credentials.answering = true;

        EXPECT_EQ(message_of(outcome), row.told);
        EXPECT_EQ(files_below(world.fake.temp.path()), files_before);
        // In the full-disk refresh row, the store legitimately changes to refresh-2, so the
        // before-and-after comparison is skipped there.
        if (row.sign_in_kept == "refresh-1") {
            EXPECT_EQ(world.fake.credentials.secrets(), secrets_before);
        }
        // The form chosen before the fault stays the current PDF.
        EXPECT_EQ(world.fake.state.require_current_pdf_path().value_or(""), world.pdf.string());
        // A failed command must not announce anything to the windows.
        EXPECT_EQ(world.fake.events.emitted(), std::vector<testing::EmittedEvent>{});
        EXPECT_EQ(world.sign_in_refresh_token(), row.sign_in_kept);
        // The Google refresh token survives every row, including those whose door never touches
        // Google.
        EXPECT_EQ(world.google_refresh_token(), "g-refresh");
    }
}

}  // namespace
}  // namespace quillbird::faults
