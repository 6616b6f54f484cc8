/*
 * Filesystem helpers for tests. TempDir makes a unique folder with mkdtemp and removes it, with
 * its content, on destruction. BlockedFolder swaps a folder for a plain file and later restores
 * it. The free functions read, age and list files.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace quillbird::testing {

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the path of the
    // created folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillbird-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Errors are ignored so that the destructor cannot throw.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const
{
    const auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return full;
}

BlockedFolder::BlockedFolder(std::filesystem::path folder)
    : folder_(std::move(folder))
    , kept_(folder_.string() + ".kept")
{
    // The folder moves to a sibling path with ".kept" appended, and then a file takes its name;
    // this rename throws if the folder is missing.
    std::filesystem::rename(folder_, kept_);
    std::ofstream(folder_) << "a file where the folder should be";
}

BlockedFolder::~BlockedFolder()
{
    std::error_code ignored;
    std::filesystem::remove(folder_, ignored);
    // The file is removed first so the rename has a free target.
    std::filesystem::rename(kept_, folder_, ignored);
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void set_age(const std::filesystem::path& path, std::chrono::seconds age)
{
    // For an age of 3600 s, the file looks as if it was last written an hour ago.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

std::set<std::string> names_in(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace quillbird::testing
