// A stand-in for the release host's REST API on 127.0.0.1: every tag "v{version}" is a published release whose
// body carries the release page's own heading and download pointer around a little Markdown; any other tag is 404.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quillbird::fakes {

struct ReleaseHostOptions
{
    std::uint16_t port = 0;  // 0: the system picks one
};

class ReleaseHost
{
public:
    explicit ReleaseHost(ReleaseHostOptions options = {});
    ~ReleaseHost();
    ReleaseHost(const ReleaseHost&) = delete;
    ReleaseHost& operator=(const ReleaseHost&) = delete;

    // "http://127.0.0.1:{port}"
    std::string base_url() const;
    // {base}/repos/quillbird/quillbird-desktop/releases/tags, the base the program's release address is pointed at.
    std::string tags_api_url() const;

    // Release lookups served so far, found or not.
    int lookups() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbird::fakes
