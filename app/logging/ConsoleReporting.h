#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "common/reporting/IReporting.h"

namespace utils
{

// Writes lines to standard output (or the given stream), Error and Critical in colour when the stream is a
// terminal.
class ConsoleReporting : public IReporting
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    ConsoleReporting(int threshold, bool showTimestamp, bool showLevel, std::FILE* out = stdout, Clock clock = {});

    void setLevel(int level) override;
    void report(int level, const std::string& text) override;

private:
    DebugReporter m_secondary{0};
    bool m_showTimestamp;
    bool m_showLevel;
    std::mutex m_mutex;
    std::FILE* m_out;
    bool m_colour;
    Clock m_clock;
};

}  // namespace utils
