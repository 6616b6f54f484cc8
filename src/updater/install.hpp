// Installing a verified update: its bytes written to a private file that no one else could have created, then
// handed to the platform's installer. The parts that differ per operating system live in linux_install.cpp and
// windows_install.cpp.
#pragma once

#include "updater/minisign.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::updater {

using minisign::Checked;

enum class InstallOutcome
{
    Completed,   // the installer came back done; the application goes on and restarts
    HandedOver,  // the installer runs on its own and needs the application gone: end it now
};

// Runs an installer's command (program first). The seam that tests replace, so they never install anything.
class InstallRunner
{
public:
    virtual ~InstallRunner() = default;

    virtual Checked<InstallOutcome> run(const std::vector<std::string>& command) = 0;
};

// A file in a folder of its own that only this user can enter, removed with its folder when this goes unless
// kept (an installer that outlives the application still needs it).
class PrivateFile
{
public:
    // Creates the folder and the file exclusively (never an existing one, never through a link) and writes
    // exactly `bytes`.
    static Checked<PrivateFile> write(std::string_view file_name, std::string_view bytes);

    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&&) = delete;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    ~PrivateFile();

    const std::filesystem::path& path() const { return path_; }

    void keep() { kept_ = true; }

private:
    PrivateFile(std::filesystem::path folder, std::filesystem::path path);

    // A new folder that only this user can enter: the platform's part.
    static Checked<std::filesystem::path> make_folder();

    std::filesystem::path folder_;
    std::filesystem::path path_;
    bool kept_ = false;
};

// This platform's installer kind as the manifest's keys name it: "deb", "nsis".
std::string_view installer_kind();
// The operating system as the manifest's keys name it: "linux", "windows".
std::string_view os_name();

// The installer's file name for a version: "quillbird-desktop_1.10.0.deb", "quillbird-desktop-1.10.0-setup.exe".
std::string installer_file_name(std::string_view version);

// The command that installs the file: the system's package tool through pkexec; the installer itself in
// passive mode with the application's current arguments.
std::vector<std::string> install_command(const std::filesystem::path& installer);

// The platform's own runner.
std::unique_ptr<InstallRunner> system_install_runner();

// Writes each command, one JSON array a line, to `record`, and copies the file the command ends with to
// "<record>.package", instead of installing: for test builds that run the whole program.
std::unique_ptr<InstallRunner> recording_install_runner(std::filesystem::path record);

}  // namespace quillbird::updater
