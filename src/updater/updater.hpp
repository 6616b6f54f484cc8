// The updater behind the page's check, download and install: the manifest over HTTPS, a newer version only,
// the installer verified with the configured minisign key, and exactly the verified bytes installed.
// Each window holds at most one update at a time, named by a resource id.
#pragma once

#include "api/http_client.hpp"
#include "updater/install.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/version.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::updater {

inline constexpr std::string_view kLogTarget = "quillbird_desktop_lib::updater";

struct UpdaterConfig
{
    std::string endpoint;    // the manifest's address
    std::string public_key;  // base64 of a minisign public key file
    std::string running_version;
    std::vector<std::string> platform_keys;
    bool allow_loopback_http = false;  // test builds: plain http to 127.0.0.1 and localhost
};

// What a check found: an update newer than the running version.
struct UpdateInfo
{
    std::int64_t rid = 0;
    std::string current_version;
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> body;
};

class Updater
{
public:
    Updater(UpdaterConfig config, api::HttpClient http, std::shared_ptr<InstallRunner> runner);

    // Nothing when the published version is not newer, or the endpoint answers 204. The update found replaces
    // the one `window` held before.
    Checked<std::optional<UpdateInfo>> check(std::string_view window);
    // Fetches the installer and keeps it once its signature verifies; a second call while it is kept does nothing.
    Checked<void> download(std::string_view window, std::int64_t rid);
    // Writes the kept bytes to a private file and runs the installer on it. The bytes are let go when it ends,
    // either way: the update is then as found, to be downloaded again for another try.
    Checked<InstallOutcome> install(std::string_view window, std::int64_t rid);
    // Forgets the update; false when the window holds no such id.
    bool close(std::string_view window, std::int64_t rid);

private:
    struct Pending;

    std::shared_ptr<Pending> find(std::string_view window, std::int64_t rid) const;
    // Nothing for 204 No Content.
    Checked<std::optional<std::string>> fetch_manifest() const;
    Checked<std::string> fetch_installer(const std::string& url) const;

    UpdaterConfig config_;
    api::HttpClient http_;
    std::shared_ptr<InstallRunner> runner_;
    Checked<minisign::PublicKey> key_;
    std::optional<Version> running_;

    mutable std::mutex mutex_;  // guards the two below, for one look-up or update at a time
    std::int64_t next_rid_ = 1;
    std::map<std::string, std::shared_ptr<Pending>, std::less<>> by_window_;
};

// True for an https URL, and, when allowed, for plain http to 127.0.0.1 or localhost.
bool transport_allowed(std::string_view url, bool allow_loopback_http);

}  // namespace quillbird::updater
