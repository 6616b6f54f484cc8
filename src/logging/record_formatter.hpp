// The one record format of every output: "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message", local time.
#pragma once

#include <spdlog/formatter.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace quillbird::logging {

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_label(spdlog::level::level_enum level);

// Appends text with every control character escaped ("\n", "\r", "\t", else "\xNN"), so a record
// built from outside text always stays one line.
void append_escaped(std::string_view text, spdlog::memory_buf_t& dest);

class RecordFormatter final : public spdlog::formatter
{
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    void append_time_stamp(std::chrono::system_clock::time_point when, spdlog::memory_buf_t& dest);

    // Records come in bursts within one second: the stamp is made once per second.
    std::chrono::seconds stamp_second_{-1};
    std::string stamp_;
};

}  // namespace quillbird::logging
