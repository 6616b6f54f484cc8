/*
 * Holds each store file in memory as one JSON object behind a mutex, and writes it back whole.
 * load reads the file, decodes it with a depth-bounded parse, and marks an undecodable file so
 * that the first save copies it aside before overwriting it. save encodes under the entries lock,
 * creates the folder, keeps that copy, then replaces the file atomically, all under save_mutex_.
 * StoreFiles caches one shared JsonStore per file name, so everyone who opens a name sees the same
 * entries.
 */
#include "store/json_store.hpp"

#include "logging/local_time.hpp"
#include "logging/log.hpp"
#include "store/atomic_file.hpp"
#include "text/json_depth.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <system_error>
#include <utility>

namespace quillbird::store {
namespace {

constexpr int kIndent = 2;

AppError read_error(const std::filesystem::path& path, const std::error_code& cause)
{
    return AppError::io_message(fmt::format("could not read {}: {}", path.string(), cause.message()));
}

AppError write_error(const std::filesystem::path& path, std::string_view cause)
{
    return AppError::io_message(fmt::format("could not write {}: {}", path.string(), cause));
}

// Nothing when the text is not a JSON object.
std::optional<nlohmann::json> decode_entries(const std::string& text)
{
    // Nesting beyond kMaxJsonDepth and malformed text both come back as nullopt here, just like a
    // valid non-object, so load treats all three as undecodable.
    auto parsed = text::parse_bounded_json(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

// Copies the file to "{name}.{local date and time}.undecodable" beside it; nothing to copy when it is gone.
std::expected<std::optional<std::filesystem::path>, std::error_code> copy_aside(const std::filesystem::path& file)
{
    const std::tm local = logging::local_time(std::chrono::system_clock::now());
    auto copy = file;
    // The name has one-second resolution, and copy_options::none makes copy_file fail when that
    // name already exists; that error fails the save.
    copy += fmt::format(".{:%Y-%m-%d_%H-%M-%S}.undecodable", local);
    std::error_code error;
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, error);
    // A file removed since load leaves nothing to keep, so the save goes on without a warning.
    if (error == std::errc::no_such_file_or_directory) {
        return std::nullopt;
    }
    if (error) {
        return std::unexpected(error);
    }
    return copy;
}

std::expected<void, std::error_code> create_folder(const std::filesystem::path& folder)
{
    if (folder.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::unexpected(error);
    }
    return {};
}

}  // namespace

JsonStore::JsonStore(std::filesystem::path path, nlohmann::json entries)
    : path_(std::move(path))
    , entries_(entries.is_object() ? std::move(entries) : nlohmann::json::object())
{}

Result<std::shared_ptr<JsonStore>> JsonStore::load(std::filesystem::path path)
{
    auto content = read_file_if_present(path);
    if (!content) {
        return fail(read_error(path, content.error()));
    }
    // An absent file (an empty optional) gives an empty object and is not marked undecodable; only
    // present text goes through decode_entries.
    auto entries = *content ? decode_entries(**content) : nlohmann::json::object();
    const bool undecodable = !entries.has_value();
    auto store = std::make_shared<JsonStore>(std::move(path), std::move(entries).value_or(nlohmann::json::object()));
    // Set before the store is returned, when no other thread can reach it.
    store->keep_aside_before_save_ = undecodable;
    return store;
}

std::optional<nlohmann::json> JsonStore::get(std::string_view key) const
{
    std::lock_guard lock(entries_mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    // Copied out under the lock, so the caller's value is unaffected by a later set, remove or
    // clear.
    return *found;
}

void JsonStore::set(std::string_view key, nlohmann::json value)
{
    std::lock_guard lock(entries_mutex_);
    entries_[std::string(key)] = std::move(value);
}

void JsonStore::remove(std::string_view key)
{
    std::lock_guard lock(entries_mutex_);
    entries_.erase(std::string(key));
}

void JsonStore::clear()
{
    std::lock_guard lock(entries_mutex_);
    entries_ = nlohmann::json::object();
}

Result<std::string> JsonStore::encoded() const
{
    std::lock_guard lock(entries_mutex_);
    try {
        return entries_.dump(kIndent);
    } catch (const nlohmann::json::exception& error) {
        // A string that is not UTF-8 cannot be written as JSON.
        return fail(write_error(path_, error.what()));
    }
}

Result<void> JsonStore::save()
{
    // Held for the whole save; entries_mutex_ is taken only while encoding, so get and set never
    // wait for the disk.
    std::lock_guard saving(save_mutex_);
    // Encoded first, so a value that cannot be written creates no folder and no aside copy.
    auto text = encoded();
    if (!text) {
        return fail(text.error());
    }
    if (auto folder = create_folder(path_.parent_path()); !folder) {
        return fail(write_error(path_, folder.error().message()));
    }
    if (auto kept = keep_undecodable_file_aside(); !kept) {
        return kept;
    }
    if (auto written = replace_file_atomically(path_, *text); !written) {
        return fail(write_error(path_, written.error().message()));
    }
    return {};
}

Result<void> JsonStore::keep_undecodable_file_aside()
{
    if (!keep_aside_before_save_) {
        return {};
    }
    auto copy = copy_aside(path_);
    if (!copy) {
        return fail(write_error(path_, "the undecodable file could not be kept aside: " + copy.error().message()));
    }
    if (*copy) {
        logging::warn(logging::target::kApp,
                      "store file {} could not be decoded; it is kept as {} before it is saved over",
                      path_.string(),
                      (*copy)->string());
    }
    // Cleared only after the copy succeeds or the file is found gone, so a failed copy is tried
    // again by the next save.
    keep_aside_before_save_ = false;
    return {};
}

StoreFiles::StoreFiles(std::filesystem::path data_dir)
    : data_dir_(std::move(data_dir))
{
    // A save killed part-way leaves its temporary file; no store is open yet, so none of them is in flight.
    remove_leftover_temp_files(data_dir_);
}

Result<std::shared_ptr<JsonStore>> StoreFiles::open(std::string_view file_name)
{
    {
        std::lock_guard lock(stores_mutex_);
        if (const auto found = stores_.find(file_name); found != stores_.end()) {
            return found->second;
        }
    }
    // Read without the lock, so a slow file never holds up the other stores; the first one in wins.
    auto loaded = JsonStore::load(data_dir_ / file_name);
    if (!loaded) {
        return fail(loaded.error());
    }
    std::lock_guard lock(stores_mutex_);
    // try_emplace keeps an entry a racing open inserted first; this load is then dropped and both
    // callers share one store.
    return stores_.try_emplace(std::string(file_name), std::move(*loaded)).first->second;
}

}  // namespace quillbird::store
