// The update manifest as the update address serves it, down to the signature each entry carries: the entry this
// build would take and every other one are decoded as the updater decodes its own.
#include "harness.hpp"
#include "updater/manifest.hpp"

using namespace quillbird;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto manifest = updater::parse_manifest(fuzz::text_of(data, size));
    if (!manifest) {
        return 0;
    }
    fuzz::require(!manifest->pub_date || updater::is_rfc3339(*manifest->pub_date), "a date kept is a real time");
    const auto version = updater::parse_version(manifest->version_text);
    fuzz::require(version.has_value(), "the manifest's version reads on its own");
    fuzz::require(updater::compare_precedence(*version, manifest->version) == std::strong_ordering::equal,
                  "the manifest's version has the precedence of its text");
    static const auto running = updater::parse_version("1.0.0");
    fuzz::require(!(updater::is_newer(manifest->version, *running) && updater::is_newer(*running, manifest->version)),
                  "of two versions at most one is newer");
    if (const auto entry = updater::entry_for(*manifest, updater::platform_keys()); entry) {
        [[maybe_unused]] const auto signature = updater::minisign::decode_signature(entry->signature);
    }
    for (const auto& [key, entry] : manifest->platforms) {
        [[maybe_unused]] const auto signature = updater::minisign::decode_signature(entry.signature);
    }
    return 0;
}
