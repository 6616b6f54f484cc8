// The key-value store files of the application data folder: one JSON object of keys per file.
#pragma once

#include "error/app_error.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::store {

// One store file held in memory. Every operation is safe from any thread; a change reaches the file only through
// save(). Opening never creates the file.
class JsonStore
{
public:
    JsonStore(std::filesystem::path path, nlohmann::json entries);
    JsonStore(const JsonStore&) = delete;
    JsonStore& operator=(const JsonStore&) = delete;

    // Reads the file: an absent or undecodable file (not a JSON object) gives an empty store; a file that exists
    // but cannot be read is an io error. The first save over an undecodable file keeps a dated copy of it first.
    static Result<std::shared_ptr<JsonStore>> load(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    std::optional<nlohmann::json> get(std::string_view key) const;
    void set(std::string_view key, nlohmann::json value);
    void remove(std::string_view key);
    // Removes every key.
    void clear();

    // Orders whole updates of the file against each other: a writer's changes, its save and what it cleans up
    // after the save. Reads and single changes never wait for it.
    [[nodiscard]] std::unique_lock<std::mutex> lock_updates() { return std::unique_lock(updates_mutex_); }

    // Writes the keys to the file atomically, creating the folder when it is missing. An io error on failure;
    // the file then keeps its earlier content.
    Result<void> save();

private:
    Result<std::string> encoded() const;
    Result<void> keep_undecodable_file_aside();

    const std::filesystem::path path_;
    std::mutex updates_mutex_;
    mutable std::mutex entries_mutex_;
    nlohmann::json entries_;
    // Orders whole saves of this store, so the last save writes the latest keys.
    std::mutex save_mutex_;
    bool keep_aside_before_save_ = false;  // under save_mutex_
};

// The store files of one data folder, each opened once and shared by everyone who opens it. Made once at start:
// it clears the temporary files that saves killed part-way left in the folder.
class StoreFiles
{
public:
    explicit StoreFiles(std::filesystem::path data_dir);
    StoreFiles(const StoreFiles&) = delete;
    StoreFiles& operator=(const StoreFiles&) = delete;

    const std::filesystem::path& data_dir() const { return data_dir_; }

    // The store of a file name in the data folder; an io error when the file exists but cannot be read (the next
    // open tries again).
    Result<std::shared_ptr<JsonStore>> open(std::string_view file_name);

private:
    const std::filesystem::path data_dir_;
    std::mutex stores_mutex_;
    std::map<std::string, std::shared_ptr<JsonStore>, std::less<>> stores_;
};

}  // namespace quillbird::store
