// A stand-in for the release host's update downloads on 127.0.0.1: "latest.json" names one installer, served
// beside it with its minisign signature. Without an installer the manifest answers 204 No Content (no update).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillbird::fakes {

// Standard base64 with padding: the form in which a manifest and the build settings carry a minisign file.
std::string base64_of(const std::string& bytes);

struct UpdateHostOptions
{
    std::uint16_t port = 0;  // 0: the system picks one
    std::string version = "1.10.0";
    std::string package;                      // the installer's bytes; empty: no update is published
    std::string signature;                    // the text of the installer's minisign signature file
    std::vector<std::string> platforms = {};  // the manifest's keys; empty: this build's own most specific key
};

class UpdateHost
{
public:
    explicit UpdateHost(UpdateHostOptions options = {});
    ~UpdateHost();
    UpdateHost(const UpdateHost&) = delete;
    UpdateHost& operator=(const UpdateHost&) = delete;

    // "http://127.0.0.1:{port}"
    std::string base_url() const;
    // {base}/quillbird/quillbird-desktop/releases/latest/download/latest.json, the program's update address.
    std::string manifest_url() const;

    int manifest_requests() const;
    int package_requests() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbird::fakes
