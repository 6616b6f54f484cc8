/*
 * Carries one update per window through check, download and install, each update named by a
 * resource id. check fetches the manifest and requires a newer version, a platform entry, an
 * allowed address and a decodable signature before it stores a Pending in by_window_. download
 * moves a Pending from Found through Downloading to Ready, and it keeps the installer only after
 * the minisign check passes. install moves it from Ready to Installing, runs exactly those bytes,
 * and always returns it to Found. The mutex guards the id counter, the map and each Pending's
 * stage and bytes, and it is released during network, verification and installer work.
 */
#include "updater/updater.hpp"

#include "logging/log.hpp"
#include "updater/refusal.hpp"

#include <boost/url/parse.hpp>

#include <fmt/format.h>

#include <chrono>

namespace quillbird::updater {

namespace {

using namespace std::chrono_literals;

// The manifest is capped at 1 MiB and the installer at 512 MiB; CappedBody enforces both limits.
constexpr std::size_t kMaxManifestBody = 1024 * 1024;
constexpr std::size_t kMaxInstallerBody = 512 * 1024 * 1024;

// Collects a body up to a limit and stops the transfer past it.
class CappedBody final : public api::BodySink
{
public:
    explicit CappedBody(std::size_t limit)
        : limit_(limit)
    {}

    // With no Content-Length the transfer is accepted here, and only write enforces the cap.
    bool begin(const api::ResponseHead& head) override
    {
        return !head.content_length || *head.content_length <= limit_;
    }

    bool write(std::string_view chunk) override
    {
        // The subtraction keeps bytes_.size() <= limit_ and cannot overflow. With a limit of 10
        // and 8 bytes held, a 3-byte chunk gives 3 > 2 and stops the transfer.
        if (chunk.size() > limit_ - bytes_.size()) {
            return false;
        }
        bytes_.append(chunk);
        return true;
    }

    std::string take() { return std::move(bytes_); }

private:
    std::size_t limit_;
    std::string bytes_;
};

struct Fetched
{
    HttpStatus status = 0;
    std::string body;
};

// Checks in order: the transport error, then a non-success status, then a body error. The body
// error also covers a transfer that CappedBody stopped.
Checked<Fetched> fetch(
    const api::HttpClient& http, std::string url, api::Timeouts timeouts, std::size_t limit, std::string_view what)
{
    CappedBody body(limit);
    api::HttpRequest request;
    request.url = std::move(url);
    request.timeouts = timeouts;
    request.sink = &body;
    request.https_redirects_only = true;
    const auto answer = http.send(std::move(request));
    if (!answer) {
        return refuse(fmt::format("the {} could not be fetched: {}", what, answer.error().text));
    }
    if (!answer->is_success()) {
        return refuse(fmt::format("the {} could not be fetched: HTTP {}", what, status_text(answer->status)));
    }
    if (answer->body_error) {
        return refuse(fmt::format("the {} could not be read: {}", what, answer->body_error->text));
    }
    return Fetched{answer->status, body.take()};
}

}  // namespace

bool transport_allowed(std::string_view url, bool allow_loopback_http)
{
    const auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed || !parsed->has_authority() || parsed->host().empty()) {
        return false;
    }
    if (parsed->scheme_id() == boost::urls::scheme::https) {
        return true;
    }
    const auto host = parsed->host();
    return allow_loopback_http && parsed->scheme_id() == boost::urls::scheme::http
           && (host == "127.0.0.1" || host == "localhost");
}

enum class Stage
{
    Found,
    Downloading,
    Ready,
    Installing,
};

struct Updater::Pending
{
    std::int64_t rid = 0;
    std::string version;
    UpdateEntry entry;
    minisign::Signature signature;
    Stage stage = Stage::Found;
    // Held through a shared_ptr so that install can read the bytes outside the lock.
    std::shared_ptr<const std::string> verified;  // set from Ready on
};

Updater::Updater(UpdaterConfig config, api::HttpClient http, std::shared_ptr<InstallRunner> runner)
    : config_(std::move(config))
    , http_(std::move(http))
    , runner_(std::move(runner))
    , key_(minisign::decode_public_key(config_.public_key))
    , running_(parse_version(config_.running_version))
{}

Checked<std::optional<std::string>> Updater::fetch_manifest() const
{
    if (!transport_allowed(config_.endpoint, config_.allow_loopback_http)) {
        return refuse(fmt::format("the update address is not HTTPS: {}", config_.endpoint));
    }
    auto fetched = fetch(http_, config_.endpoint, api::Timeouts::whole_exchange(30s), kMaxManifestBody, "manifest");
    if (!fetched) {
        return refuse(fetched.error());
    }
    // A 204 means "no update" and is kept apart from an empty body, which would reach
    // parse_manifest.
    if (fetched->status == 204) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::move(fetched->body));
}

Checked<std::optional<UpdateInfo>> Updater::check(std::string_view window)
{
    // The key and the running version are parsed once, in the constructor. Each check reports a
    // bad one again, so no Pending exists without a usable key.
    if (!key_) {
        return refuse(fmt::format("no usable update key is configured: {}", key_.error()));
    }
    if (!running_) {
        return refuse(fmt::format("the running version \"{}\" is not a semantic version", config_.running_version));
    }
    auto text = fetch_manifest();
    if (!text) {
        return refuse(text.error());
    }
    if (!*text) {
        logging::info(kLogTarget, "no update: the update address answered 204 No Content");
        return std::optional<UpdateInfo>();
    }
    auto manifest = parse_manifest(**text);
    if (!manifest) {
        return refuse(fmt::format("the manifest is refused: {}", manifest.error()));
    }
    // The comparison is strict: running 1.2.0 against a published 1.2.0 or 1.2.0-rc.1 offers
    // nothing.
    if (!is_newer(manifest->version, *running_)) {
        logging::info(
            kLogTarget, "no update: {} is not newer than {}", manifest->version_text, config_.running_version);
        return std::optional<UpdateInfo>();
    }
    auto entry = entry_for(*manifest, config_.platform_keys);
    if (!entry) {
        return refuse(entry.error());
    }
    if (!transport_allowed(entry->url, config_.allow_loopback_http)) {
        return refuse(fmt::format("the installer's address is not HTTPS: {}", entry->url));
    }
    auto signature = minisign::decode_signature(entry->signature);
    if (!signature) {
        return refuse(fmt::format("the installer's signature is refused: {}", signature.error()));
    }
    auto pending = std::make_shared<Pending>();
    pending->version = manifest->version_text;
    pending->entry = std::move(*entry);
    pending->signature = std::move(*signature);
    {
        std::lock_guard lock(mutex_);
        // Ids come from one counter across all windows, so ids never repeat. insert_or_assign
        // drops the window's earlier update, and find then refuses that update's old id.
        pending->rid = next_rid_++;
        by_window_.insert_or_assign(std::string(window), pending);
    }
    logging::info(kLogTarget, "update {} found (running {})", pending->version, config_.running_version);
    return UpdateInfo{
        .rid = pending->rid,
        .current_version = config_.running_version,
        .version = pending->version,
        .date = manifest->pub_date,
        .body = manifest->notes,
    };
}

std::shared_ptr<Updater::Pending> Updater::find(std::string_view window, std::int64_t rid) const
{
    std::lock_guard lock(mutex_);
    const auto found = by_window_.find(window);
    // A window that holds a different id gets nullptr, just as a window with no update does.
    return found != by_window_.end() && found->second->rid == rid ? found->second : nullptr;
}

Checked<std::string> Updater::fetch_installer(const std::string& url) const
{
    auto fetched = fetch(http_, url, api::Timeouts::long_transfer(30s, 60s), kMaxInstallerBody, "installer");
    if (!fetched) {
        return refuse(fetched.error());
    }
    return std::move(fetched->body);
}

Checked<void> Updater::download(std::string_view window, std::int64_t rid)
{
    const auto pending = find(window, rid);
    if (!pending) {
        return refuse(fmt::format("no update with resource id {}", rid));
    }
    {
        std::lock_guard lock(mutex_);
        // The stage is claimed under the lock, so of two concurrent calls only one downloads. A
        // repeat call after Ready succeeds without fetching again.
        if (pending->stage != Stage::Found) {
            if (pending->stage == Stage::Ready) {
                return {};
            }
            return refuse("the update is already being downloaded or installed");
        }
        pending->stage = Stage::Downloading;
    }
    // The lock is released here, so a slow or large transfer does not block find, check or close.
    // Dereferencing key_ is sound because check created the Pending only with a valid key.
    auto bytes = fetch_installer(pending->entry.url);
    Checked<void> verified = bytes ? minisign::verify(*key_, pending->signature, *bytes) : refuse(bytes.error());
    std::lock_guard lock(mutex_);
    if (!verified) {
        // A failed fetch or a failed verification returns the stage to Found, so download can be
        // tried again.
        pending->stage = Stage::Found;
        return refuse(fmt::format("update {} refused: {}", pending->version, verified.error()));
    }
    pending->verified = std::make_shared<const std::string>(std::move(*bytes));
    pending->stage = Stage::Ready;
    logging::info(
        kLogTarget, "update {} downloaded and verified ({} bytes)", pending->version, pending->verified->size());
    return {};
}

Checked<InstallOutcome> Updater::install(std::string_view window, std::int64_t rid)
{
    const auto pending = find(window, rid);
    if (!pending) {
        return refuse(fmt::format("no update with resource id {}", rid));
    }
    std::shared_ptr<const std::string> bytes;
    {
        std::lock_guard lock(mutex_);
        if (pending->stage != Stage::Ready) {
            return refuse(pending->stage == Stage::Installing ? "the update is already being installed"
                                                              : "the update has not been downloaded");
        }
        pending->stage = Stage::Installing;
        // The local copies of pending and bytes keep the package alive without the lock, even if
        // close erases the entry meanwhile.
        bytes = pending->verified;
    }
    const auto outcome = [&]() -> Checked<InstallOutcome> {
        auto file = PrivateFile::write(installer_file_name(pending->version), *bytes);
        if (!file) {
            return refuse(file.error());
        }
        auto ran = runner_->run(install_command(file->path()));
        // keep is called only when the runner reports HandedOver, the case where the started
        // installer still uses the file.
        if (ran && *ran == InstallOutcome::HandedOver) {
            file->keep();
        }
        return ran;
    }();
    // The local reference is dropped first, so the reset below can free the package unless some
    // other holder remains.
    bytes.reset();
    std::lock_guard lock(mutex_);
    // The package (up to 512 MiB) is let go however the installation ended; another try downloads it again.
    pending->verified.reset();
    pending->stage = Stage::Found;
    if (!outcome) {
        return refuse(fmt::format("installing update {} failed: {}", pending->version, outcome.error()));
    }
    logging::info(kLogTarget, "update {} installed", pending->version);
    return outcome;
}

bool Updater::close(std::string_view window, std::int64_t rid)
{
    std::lock_guard lock(mutex_);
    const auto found = by_window_.find(window);
    // A stale id does not erase the window's current update.
    if (found == by_window_.end() || found->second->rid != rid) {
        return false;
    }
    by_window_.erase(found);
    return true;
}

}  // namespace quillbird::updater
