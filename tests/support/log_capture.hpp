#pragma once

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillbird::testing {

// Collects every record written through the logging facade while it lives.
// Lines are formatted like every other output, without the time stamp: "[LEVEL][target] message".
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // The lines of one log target, without the others.
    std::vector<std::string> lines_of(std::string_view target) const;
    bool contains(const std::string& line) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace quillbird::testing
