#pragma once

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace quillbird::testing {

// A fresh folder under the system temp folder, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file below the folder (creating parent folders) and returns its full path.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;

private:
    std::filesystem::path path_;
};

// A file where a folder was, so that nothing can be saved in it, until the object goes and the folder is back.
class BlockedFolder
{
public:
    explicit BlockedFolder(std::filesystem::path folder);
    ~BlockedFolder();
    BlockedFolder(const BlockedFolder&) = delete;
    BlockedFolder& operator=(const BlockedFolder&) = delete;

    // Where the folder's content waits meanwhile.
    const std::filesystem::path& kept() const { return kept_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path kept_;
};

std::string read_file(const std::filesystem::path& path);

// The names of the entries directly in a folder.
std::set<std::string> names_in(const std::filesystem::path& folder);

// Sets a file's last-write time to `age` before now.
void set_age(const std::filesystem::path& path, std::chrono::seconds age);

}  // namespace quillbird::testing
