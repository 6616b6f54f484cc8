#include "logging/dated_file_sink.hpp"

#include "logging/local_time.hpp"

#include <fmt/chrono.h>

#include <cerrno>
#include <utility>

namespace quillbird::logging {
namespace {

namespace fs = std::filesystem;

bool path_taken(const fs::path& path)
{
    std::error_code ignored;
    const auto status = fs::symlink_status(path, ignored);
    return fs::status_known(status) && status.type() != fs::file_type::not_found;
}

// "<name>.bak"; should a third rotation fall in the same second, "<name>.bak.2" and on, so that
// no earlier backup is ever replaced.
fs::path free_backup_name(const fs::path& taken)
{
    fs::path backup = taken;
    backup += ".bak";
    for (int n = 2; path_taken(backup); ++n) {
        backup = taken;
        backup += fmt::format(".bak.{}", n);
    }
    return backup;
}

}  // namespace

std::string rotated_file_name(std::chrono::system_clock::time_point when)
{
    const std::tm local = local_time(when);
    return fmt::format("app_{:%Y-%m-%d_%H-%M-%S}.log", local);
}

Result<std::shared_ptr<DatedFileSink>> DatedFileSink::open(std::filesystem::path dir,
                                                           std::size_t max_size,
                                                           WallClock clock)
{
    auto sink = std::make_shared<DatedFileSink>(std::move(dir), max_size, std::move(clock));
    if (const auto failure = sink->open_file()) {
        return fail(AppError::io("Could not open the log file.", failure));
    }
    return sink;
}

DatedFileSink::DatedFileSink(std::filesystem::path dir, std::size_t max_size, WallClock clock)
    : dir_(std::move(dir))
    , max_size_(max_size)
    , clock_(clock ? std::move(clock) : WallClock(&std::chrono::system_clock::now))
{}

void DatedFileSink::sink_it_(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t record;
    formatter_->format(msg, record);
    if (!file_.is_open() && open_file()) {
        return;  // The folder or file is unavailable: this record is lost, the next one tries again.
    }
    if (needs_rotation(record.size())) {
        rotate();
    }
    write(record);
}

void DatedFileSink::flush_()
{
    if (file_.is_open()) {
        file_.flush();
    }
}

std::error_code DatedFileSink::open_file()
{
    std::error_code error;
    fs::create_directories(dir_, error);
    if (error) {
        return error;
    }
    file_.clear();
    errno = 0;
    file_.open(file_path(), std::ios::binary | std::ios::app);
    if (!file_.is_open()) {
        return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
    }
    const auto existing = fs::file_size(file_path(), error);
    size_ = error ? 0 : static_cast<std::size_t>(existing);
    return {};
}

// An empty file is never rotated: a record larger than the maximum goes into a fresh file.
bool DatedFileSink::needs_rotation(std::size_t record_size) const
{
    return size_ > 0 && size_ + record_size > max_size_;
}

void DatedFileSink::rotate()
{
    file_.close();
    const fs::path dated = dir_ / rotated_file_name(clock_());
    std::error_code error;
    if (path_taken(dated)) {
        fs::rename(dated, free_backup_name(dated), error);
    }
    if (!error) {
        fs::rename(file_path(), dated, error);
    }
    // When a move fails (the file held open elsewhere), records keep going to the same app.log.
    open_file();
}

void DatedFileSink::write(const spdlog::memory_buf_t& record)
{
    if (!file_.is_open()) {
        return;
    }
    file_.write(record.data(), static_cast<std::streamsize>(record.size()));
    file_.flush();
    if (!file_) {
        file_.close();  // Reopened at the next record.
        return;
    }
    size_ += record.size();
}

}  // namespace quillbird::logging
