/*
 * Attaches a spdlog sink to the logging facade for as long as the capture lives and removes it in
 * the destructor. The sink formats each record, trims its line end and leading bracketed groups,
 * and stores the line; the public methods read back copies.
 */
#include "support/log_capture.hpp"

#include "logging/log.hpp"

#include <algorithm>

namespace quillbird::testing {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> lines()
    {
        // base_sink holds this same mutex_ while it calls sink_it_, so reading never races a
        // write.
        std::lock_guard lock(mutex_);
        return lines_;
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::string line = fmt::to_string(formatted);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        // Drop the "[date][time]" prefix so tests need no clock.
        for (int group = 0; group < 2; ++group) {
            const auto close = line.find(']');
            if (close != std::string::npos) {
                line.erase(0, close + 1);
            }
        }
        lines_.push_back(std::move(line));
    }

    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

LogCapture::LogCapture()
    : sink_(std::make_shared<Sink>())
{
    logging::add_sink(sink_);
}

LogCapture::~LogCapture()
{
    logging::remove_sink(sink_);
}

std::vector<std::string> LogCapture::lines_of(std::string_view target) const
{
    // The marker is matched anywhere in the line, so a message that itself contains "[target] " is
    // counted too.
    const std::string marker = fmt::format("[{}] ", target);
    std::vector<std::string> found;
    for (const auto& line : lines()) {
        if (line.find(marker) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<std::string> LogCapture::lines() const
{
    return sink_->lines();
}

bool LogCapture::contains(const std::string& line) const
{
    const auto all = lines();
    // Only a whole line that is equal matches, not a part of one.
    return std::find(all.begin(), all.end(), line) != all.end();
}

void LogCapture::clear()
{
    sink_->clear();
}

}  // namespace quillbird::testing
