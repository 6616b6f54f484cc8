#include "updater/install.hpp"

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
        std::ofstream(record_, std::ios::app) << nlohmann::json(command).dump() << '\n';
        std::error_code error;
        auto copy = record_;
        copy += ".package";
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
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::unique_ptr<InstallRunner> recording_install_runner(std::filesystem::path record)
{
    return std::make_unique<RecordingRunner>(std::move(record));
}

}  // namespace quillbird::updater
