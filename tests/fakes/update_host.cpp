/*
 * Serves an update manifest and a package on a loopback port, counting the requests to each. The
 * manifest lists every configured platform key, and each entry points at this host's package route
 * with the base64 form of the configured signature. When the package is empty, the manifest route
 * answers 204 instead. The package route always sends the package bytes, even when there are none.
 * The constructor adds a default platform if none is given, registers both routes, and throws if
 * it cannot listen.
 */
#include "fakes/update_host.hpp"

#include "fakes/http_answers.hpp"
#include "fakes/serving_thread.hpp"
#include "updater/manifest.hpp"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

namespace quillbird::fakes {

namespace {

constexpr std::string_view kDownloads = "/quillbird/quillbird-desktop/releases/latest/download";

}  // namespace

std::string base64_of(const std::string& bytes)
{
    // sodium_base64_ENCODED_LEN includes room for a terminating zero, so the buffer is one byte
    // longer than the text. For example, 3 input bytes give 4 characters in a 5-byte buffer, and
    // pop_back leaves just the 4.
    std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(),
                      encoded.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.pop_back();  // the terminating zero
    return encoded;
}

class UpdateHost::Impl
{
public:
    explicit Impl(UpdateHostOptions options)
        : options_(std::move(options))
    {
        // With no platforms given, the first key of updater::platform_keys() is listed, so the
        // manifest never has an empty platforms object.
        if (options_.platforms.empty()) {
            options_.platforms.push_back(updater::platform_keys().front());
        }
        server_.Get(std::string(kDownloads) + "/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            ++manifest_requests_;
            // An empty package means no update is offered: 204 with no body.
            if (options_.package.empty()) {
                res.status = 204;
                return;
            }
            nlohmann::json platforms = nlohmann::json::object();
            for (const auto& key : options_.platforms) {
                // Every platform gets the same URL and signature.
                platforms[key] = {{"url", package_url()}, {"signature", base64_of(options_.signature)}};
            }
            answer_json(res,
                        200,
                        {{"version", options_.version},
                         {"notes", "A stand-in update."},
                         {"pub_date", "2025-01-01T00:00:00Z"},
                         {"platforms", platforms}});
        });
        server_.Get(std::string(kDownloads) + "/package", [this](const httplib::Request&, httplib::Response& res) {
            ++package_requests_;
            res.set_content(options_.package, "application/octet-stream");
        });
        // A result of -1 means binding failed, and throwing here keeps a host that is not
        // listening from being used.
        if (serving_.start(server_, options_.port) <= 0) {
            throw std::runtime_error("the update host could not listen");
        }
    }

    // The port is read from serving_, so the URL reflects a port picked by the system.
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(serving_.port()); }

    std::string package_url() const { return base_url() + std::string(kDownloads) + "/package"; }

    UpdateHostOptions options_;
    // Atomic because the handlers increment these on the serving thread while tests read them from
    // their own thread.
    std::atomic<int> manifest_requests_{0};
    std::atomic<int> package_requests_{0};
    httplib::Server server_;
    ServingThread serving_;  // last: stops before the rest goes
};

UpdateHost::UpdateHost(UpdateHostOptions options)
    : impl_(std::make_unique<Impl>(std::move(options)))
{}

UpdateHost::~UpdateHost() = default;

std::string UpdateHost::base_url() const
{
    return impl_->base_url();
}

std::string UpdateHost::manifest_url() const
{
    return base_url() + std::string(kDownloads) + "/latest.json";
}

int UpdateHost::manifest_requests() const
{
    return impl_->manifest_requests_;
}

int UpdateHost::package_requests() const
{
    return impl_->package_requests_;
}

}  // namespace quillbird::fakes
