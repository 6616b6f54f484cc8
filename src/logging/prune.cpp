#include "logging/prune.hpp"

#include "logging/log.hpp"

#include <optional>
#include <string>
#include <system_error>

namespace quillbird::logging {
namespace {

namespace fs = std::filesystem;

std::optional<fs::file_time_type> cut_off_before(fs::file_time_type now)
{
    if (now < fs::file_time_type::min() + kLogRetention) {
        return std::nullopt;
    }
    return now - kLogRetention;
}

// The bytes of a path as UTF-8, without the conversion that can fail for names a narrow string cannot hold.
std::string utf8(const fs::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool is_expired_log(const fs::directory_entry& entry, fs::file_time_type cut_off)
{
    if (!has_log_extension(utf8(entry.path().filename()))) {
        return false;
    }
    std::error_code error;
    const auto written = entry.last_write_time(error);
    return !error && written < cut_off;
}

// Removes a file, never a folder: a folder called "old.log" is reported, not emptied away.
std::error_code remove_file(const fs::directory_entry& entry)
{
    std::error_code error;
    if (entry.is_directory(error)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    fs::remove(entry.path(), error);
    return error;
}

void remove_old_log(const fs::directory_entry& entry)
{
    const auto path = utf8(entry.path());
    if (const auto error = remove_file(entry)) {
        warn(target::kLogging, "could not remove old log file {}: {}", path, error.message());
    } else {
        info(target::kLogging, "removed old log file: {}", path);
    }
}

}  // namespace

bool has_log_extension(std::string_view file_name)
{
    const auto dot = file_name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && file_name.substr(dot + 1) == "log";
}

void prune_old_logs(const fs::path& dir, fs::file_time_type now)
{
    const auto cut_off = cut_off_before(now);
    if (!cut_off) {
        return;
    }
    // A listing that cannot be opened (no folder yet) or read further simply ends the pruning.
    std::error_code error;
    for (auto entry = fs::directory_iterator(dir, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        if (is_expired_log(*entry, *cut_off)) {
            remove_old_log(*entry);
        }
    }
}

void prune_old_logs(const fs::path& dir)
{
    prune_old_logs(dir, fs::file_time_type::clock::now());
}

}  // namespace quillbird::logging
