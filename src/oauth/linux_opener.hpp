// The Linux opener: the programs named by $BROWSER, then xdg-open, started with an argument list (no shell).
#pragma once

#include "config/endpoints.hpp"
#include "oauth/opener.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace quillbird::oauth {

// How long a started handler is watched: one that exits non-zero within it failed (xdg-open exits 3 without a
// handler, 4 when the handler failed); one still running when it is up counts as opened.
inline constexpr std::chrono::milliseconds kOpenerSettleTime{2000};

class LinuxOpener final : public Opener
{
public:
    explicit LinuxOpener(config::EnvReader env = config::read_env,
                         std::string fallback = "xdg-open",
                         std::chrono::milliseconds settle = kOpenerSettleTime);

    // Each candidate in turn, until one is started and neither fails within the settling time; watched on a
    // thread of its own, so the report may come up to the settling time per candidate later.
    void open_url(const std::string& url, OpenReport report) override;
    // The fallback program with the path; the path must be absolute, so it can never read as an option.
    void open_path(const std::string& path, OpenReport report) override;

    // The argument lists tried in order: each $BROWSER entry (colon separated, words split on blanks,
    // "%s" replaced by the URL, else the URL appended), then the fallback program with the URL.
    std::vector<std::vector<std::string>> candidate_commands(const std::string& url) const;

private:
    void open_in_turn(std::vector<std::vector<std::string>> commands, OpenReport report) const;

    config::EnvReader env_;
    std::string fallback_;
    std::chrono::milliseconds settle_;
};

}  // namespace quillbird::oauth
