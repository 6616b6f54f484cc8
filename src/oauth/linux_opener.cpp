#include "oauth/linux_opener.hpp"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace quillbird::oauth {
namespace {

std::vector<std::string> split(std::string_view text, std::string_view separators)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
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

// Reaps the child so it does not linger as a zombie; the browser may run for a long time.
void reap_in_background(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the browser was started all the same, and the process reaps it at exit.
    }
}

Result<void> spawn(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        return fail(AppError::io_message(fmt::format("could not start {}: {}", command.front(), std::strerror(error))));
    }
    reap_in_background(pid);
    return {};
}

}  // namespace

LinuxOpener::LinuxOpener(config::EnvReader env)
    : env_(std::move(env))
{}

std::vector<std::vector<std::string>> LinuxOpener::candidate_commands(const std::string& url) const
{
    std::vector<std::vector<std::string>> commands;
    if (const auto browser = env_("BROWSER")) {
        for (const auto& entry : split(*browser, ":")) {
            auto command = browser_command(entry, url);
            if (command.size() > 1 || command.front() != url) {
                commands.push_back(std::move(command));
            }
        }
    }
    commands.push_back({"xdg-open", url});
    return commands;
}

Result<void> LinuxOpener::open_url(const std::string& url)
{
    // A leading dash would be read as an option by the started program.
    if (url.empty() || url.front() == '-') {
        return fail(AppError::io_message("refusing to open an address that is empty or starts with a dash"));
    }
    Result<void> outcome = fail(AppError::io_message("no browser command"));
    for (const auto& command : candidate_commands(url)) {
        outcome = spawn(command);
        if (outcome) {
            return outcome;
        }
    }
    return outcome;
}

Result<void> LinuxOpener::open_path(const std::string& path)
{
    if (path.empty() || path.front() != '/') {
        return fail(AppError::io_message("refusing to open a path that is not absolute"));
    }
    return spawn({"xdg-open", path});
}

std::unique_ptr<Opener> make_system_opener()
{
    return std::make_unique<LinuxOpener>();
}

}  // namespace quillbird::oauth
