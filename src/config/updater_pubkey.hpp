#pragma once

#include <string_view>

namespace quillbird::config {

// The base64 minisign public key that verifies updates (cmake/BuildConfig.cmake).
std::string_view updater_pubkey();

}  // namespace quillbird::config
