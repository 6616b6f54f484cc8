/*
 * Writes an update's installer into a fresh private folder, and for test builds records install
 * commands instead of running them. PrivateFile::write builds the owning object before it creates
 * the file, so each early failure return removes the folder through the destructor. A move leaves
 * the source's folder empty, so only one object ever removes it.
 */
#include "updater/install.hpp"

#include "store/atomic_file.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <fstream>

namespace quillbird::updater {

namespace {

class RecordingRunner final : public InstallRunner
{
public:
    explicit RecordingRunner(std::filesystem::path record)
        : record_(std::move(record))
    {}

    Checked<InstallOutcome> run(const std::vector<std::string>& command) override
    {
        // The temporary stream closes at the end of this statement, so the JSON line is on disk
        // before the copy starts.
        std::ofstream(record_, std::ios::app) << nlohmann::json(command).dump() << '\n';
        std::error_code error;
        auto copy = record_;
        // Appends to the file name itself, with no separator: a record "run.jsonl" gives
        // "run.jsonl.package".
        copy += ".package";
        // The command's last element is taken as the installer path; overwriting keeps only the
        // latest package.
        std::filesystem::copy_file(command.back(), copy, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            return std::unexpected(fmt::format("the installer could not be recorded: {}", error.message()));
        }
        return InstallOutcome::Completed;
    }

private:
    std::filesystem::path record_;
};

}  // namespace

PrivateFile::PrivateFile(std::filesystem::path folder, std::filesystem::path path)
    : folder_(std::move(folder))
    , path_(std::move(path))
{}

Checked<PrivateFile> PrivateFile::write(std::string_view file_name, std::string_view bytes)
{
    auto folder = make_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    PrivateFile file(*folder, *folder / file_name);
    // Created exclusively and owner-only, written whole and flushed, then named: the folder is new, so the name is
    // free.
    auto temp = store::TempFile::create_in(*folder, true);
    if (!temp) {
        return std::unexpected(fmt::format("the installer could not be created: {}", temp.error().message()));
    }
    if (auto written = temp->write_all(bytes); !written) {
        return std::unexpected(fmt::format("the installer could not be written: {}", written.error().message()));
    }
    auto named = temp->publish_no_replace(file.path_);
    if (!named || !*named) {
        return std::unexpected(std::string("the installer could not be named"));
    }
    return file;
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : folder_(std::move(other.folder_))
    , path_(std::move(other.path_))
    , kept_(other.kept_)
{
    other.folder_.clear();
}

PrivateFile::~PrivateFile()
{
    if (!kept_ && !folder_.empty()) {
        std::error_code ignored;
        // A destructor cannot report failure, so a folder that will not go is left behind
        // silently.
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::unique_ptr<InstallRunner> recording_install_runner(std::filesystem::path record)
{
    return std::make_unique<RecordingRunner>(std::move(record));
}

}  // namespace quillbird::updater
