/*
 * Opens addresses and files on Linux by starting programs directly with argument lists.
 * candidate_commands builds the list to try, and open_in_turn walks it on a detached thread. For
 * each candidate, start_and_watch starts the program, waits up to the settling time on a process
 * descriptor and judges it by its exit status. Each path calls the report exactly once: from that
 * thread, or from the caller when no thread can be made.
 */
#include "oauth/linux_opener.hpp"

#include "config/build_config.hpp"
#include "config/child_environment.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

namespace quillbird::oauth {
namespace {

std::vector<std::string> split(std::string_view text, std::string_view separators)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    // The loop runs while at is at most the size, so a trailing piece is seen; empty pieces are
    // dropped, so "a::b:" gives "a" and "b".
    while (at <= text.size()) {
        const auto end = text.find_first_of(separators, at);
        const auto piece = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!piece.empty()) {
            pieces.emplace_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return pieces;
}

std::vector<std::string> browser_command(const std::string& entry, const std::string& url)
{
    std::vector<std::string> argv = split(entry, " \t");
    bool placed = false;
    for (auto& word : argv) {
        // Every word that is exactly "%s" is replaced; a "%s" inside a longer word is left as is.
        if (word == "%s") {
            word = url;
            placed = true;
        }
    }
    if (!placed) {
        argv.push_back(url);
    }
    return argv;
}

Result<pid_t> spawn(const std::vector<std::string>& command)
{
    const auto started = config::start_program(command);
    if (!started) {
        return fail(AppError::io_message(
            fmt::format("could not start {}: {}", command.front(), std::strerror(started.error()))));
    }
    return *started;
}

// Whether the child ended within `settle`, without reaping it. Without a process descriptor (a kernel before
// 5.3) the child cannot be watched and counts as running.
bool exits_within(pid_t pid, std::chrono::milliseconds settle)
{
    // Called directly: this C library's header declares the wrapper without C linkage.
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + settle;
    int ready = 0;
    do {
        // The remaining time is recomputed after each interrupted poll, rounded up and clamped at
        // zero, so a retry never waits past the deadline or passes a negative timeout, which poll
        // would treat as waiting forever.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{.fd = descriptor, .events = POLLIN, .revents = 0};
        ready = poll(&watched, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    close(descriptor);
    // A readable descriptor means the child has ended; a timeout or a poll error counts as still
    // running.
    return ready > 0;
}

int exit_status_of(pid_t pid)
{
    int status = 0;
    // Blocks until the child ends and reaps it, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// What became of one started candidate within the settling time.
struct Settled
{
    std::optional<AppError> failure;  // nothing: it took the request
    std::optional<pid_t> running;     // still running, not yet reaped
};

Settled start_and_watch(const std::vector<std::string>& command, std::chrono::milliseconds settle)
{
    const auto pid = spawn(command);
    if (!pid) {
        return {pid.error(), std::nullopt};
    }
    if (!exits_within(*pid, settle)) {
        return {std::nullopt, *pid};
    }
    const int status = exit_status_of(*pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    // A child killed by a signal is reported shell-style, so SIGTERM (15) gives status 143.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {AppError::io_message(fmt::format("{} exited with status {}", command.front(), code)), std::nullopt};
}

}  // namespace

LinuxOpener::LinuxOpener(config::EnvReader env, std::string fallback, std::chrono::milliseconds settle)
    : env_(std::move(env))
    , fallback_(std::move(fallback))
    , settle_(settle)
{}

std::vector<std::vector<std::string>> LinuxOpener::candidate_commands(const std::string& url) const
{
    std::vector<std::vector<std::string>> commands;
    if (const auto browser = env_("BROWSER")) {
        for (const auto& entry : split(*browser, ":")) {
            auto command = browser_command(entry, url);
            // An entry of blanks only, or of "%s" alone, leaves just the URL, which would then be
            // started as the program, so it is skipped.
            if (command.size() > 1 || command.front() != url) {
                commands.push_back(std::move(command));
            }
        }
    }
    // The fallback always comes last, so an unset $BROWSER still leaves one candidate.
    commands.push_back({fallback_, url});
    return commands;
}

void LinuxOpener::open_url(const std::string& url, OpenReport report)
{
    // A leading dash would be read as an option by the started program.
    if (url.empty() || url.front() == '-') {
        report(fail(AppError::io_message("refusing to open an address that is empty or starts with a dash")));
        return;
    }
    open_in_turn(candidate_commands(url), std::move(report));
}

void LinuxOpener::open_path(const std::string& path, OpenReport report)
{
    if (path.empty() || path.front() != '/') {
        report(fail(AppError::io_message("refusing to open a path that is not absolute")));
        return;
    }
    open_in_turn({{fallback_, path}}, std::move(report));
}

void LinuxOpener::open_in_turn(std::vector<std::vector<std::string>> commands, OpenReport report) const
{
    // The commands and the report go into the lambda by value, and this is not captured, so the
    // detached thread never touches the opener.
    auto watch = [commands = std::move(commands), settle = settle_, report]() {
        AppError last = AppError::io_message("no browser command");
        for (const auto& command : commands) {
            auto settled = start_and_watch(command, settle);
            if (!settled.failure) {
                // Success is reported before waiting on a still-running browser, so the caller
                // hears back within the settling time rather than when the browser closes.
                report({});
                if (settled.running) {
                    // A browser may run for a long time; it is reaped when it ends, so it never lingers as a zombie.
                    exit_status_of(*settled.running);
                }
                return;
            }
            // Only the latest failure is kept; it is reported once no candidate is left.
            last = std::move(*settled.failure);
        }
        report(fail(std::move(last)));
    };
    try {
        std::thread(std::move(watch)).detach();
    } catch (const std::system_error&) {
        // When no thread can be started, the failure is reported at once on the calling thread.
        report(fail(AppError::io_message("no thread to watch the opener")));
    }
}

std::unique_ptr<Opener> make_system_opener()
{
    // Test builds may name the program that stands for xdg-open, so a machine without a viewer can be played.
    if constexpr (config::kTestHooks) {
        // An unset or empty variable keeps the default opener.
        if (auto program = config::read_env("QUILLBIRD_OPENER"); program && !program->empty()) {
            return std::make_unique<LinuxOpener>(config::read_env, std::move(*program));
        }
    }
    return std::make_unique<LinuxOpener>();
}

}  // namespace quillbird::oauth
