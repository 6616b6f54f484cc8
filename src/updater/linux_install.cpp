// Linux: the update is the project's Debian package, handed to the system's package tool with administrator
// rights asked for by pkexec. Where pkexec cannot run, installing fails.
#include "config/child_environment.hpp"
#include "updater/install.hpp"
#include "updater/refusal.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quillbird::updater {

namespace {

class SpawningRunner final : public InstallRunner
{
public:
    Checked<InstallOutcome> run(const std::vector<std::string>& command) override
    {
        const auto child = config::start_program(command);
        if (!child) {
            return refuse(fmt::format("{} cannot run here: {}", command.front(), std::strerror(child.error())));
        }
        int status = 0;
        while (::waitpid(*child, &status, 0) < 0) {
            if (errno != EINTR) {
                return refuse(fmt::format("waiting for {} failed: {}", command.front(), std::strerror(errno)));
            }
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return refuse(fmt::format("{} failed (wait status {})", fmt::join(command, " "), status));
        }
        return InstallOutcome::Completed;
    }
};

}  // namespace

Checked<std::filesystem::path> PrivateFile::make_folder()
{
    std::error_code error;
    auto pattern = (std::filesystem::temp_directory_path(error) / "quillbird-update-XXXXXX").string();
    if (error) {
        return refuse(fmt::format("no temporary folder: {}", error.message()));
    }
    // mkdtemp makes the folder 0700 and never reuses an existing one.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return refuse(fmt::format("the update folder could not be created: {}", std::strerror(errno)));
    }
    return std::filesystem::path(pattern);
}

std::string_view installer_kind()
{
    return "deb";
}

std::string_view os_name()
{
    return "linux";
}

std::string installer_file_name(std::string_view version)
{
    return fmt::format("quillbird-desktop_{}.deb", version);
}

std::vector<std::string> install_command(const std::filesystem::path& installer)
{
    // apt-get takes a local package by its path and fetches what it depends on. Both named by their full paths,
    // so no folder on PATH decides what is run with administrator rights.
    return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", installer.string()};
}

std::unique_ptr<InstallRunner> system_install_runner()
{
    return std::make_unique<SpawningRunner>();
}

}  // namespace quillbird::updater
