// The Linux opener: the programs named by $BROWSER, then xdg-open, started with an argument list (no shell).
#pragma once

#include "config/endpoints.hpp"
#include "oauth/opener.hpp"

#include <string>
#include <vector>

namespace quillbird::oauth {

class LinuxOpener final : public Opener
{
public:
    explicit LinuxOpener(config::EnvReader env = config::read_env);

    Result<void> open_url(const std::string& url) override;
    // xdg-open with the path; the path must be absolute, so it can never read as an option.
    Result<void> open_path(const std::string& path) override;

    // The argument lists tried in order: each $BROWSER entry (colon separated, words split on blanks,
    // "%s" replaced by the URL, else the URL appended), then xdg-open with the URL.
    std::vector<std::vector<std::string>> candidate_commands(const std::string& url) const;

private:
    config::EnvReader env_;
};

}  // namespace quillbird::oauth
