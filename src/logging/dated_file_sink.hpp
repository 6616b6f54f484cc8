// The log file output: appends to "<dir>/app.log" and, before a record would take the file past its
// maximum, moves the file to "app_YYYY-MM-DD_HH-MM-SS.log" (local time) and begins a new app.log.
// Rotated files are kept; this output never deletes anything.
#pragma once

#include "error/app_error.hpp"

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quillbird::logging {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

inline constexpr std::string_view kLogFileName = "app.log";

// "app_2025-01-31_14-03-22.log" for that local time.
std::string rotated_file_name(std::chrono::system_clock::time_point when);

class DatedFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // Creates the folder if missing and opens app.log for appending. An empty clock means the system clock.
    static Result<std::shared_ptr<DatedFileSink>> open(std::filesystem::path dir,
                                                       std::size_t max_size,
                                                       WallClock clock);

    DatedFileSink(std::filesystem::path dir, std::size_t max_size, WallClock clock);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    std::filesystem::path file_path() const { return dir_ / kLogFileName; }

    std::error_code open_file();
    bool needs_rotation(std::size_t record_size) const;
    void rotate();
    void write(const spdlog::memory_buf_t& record);

    std::filesystem::path dir_;
    std::size_t max_size_;
    WallClock clock_;
    std::ofstream file_;
    std::size_t size_ = 0;
};

}  // namespace quillbird::logging
