#include "app/logging/ConsoleReporting.h"

#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <unistd.h>

#include "app/logging/LogLine.h"

namespace utils
{

namespace
{
// One terminal colour for the whole process: sinks of different objects share the terminal.
std::mutex& colourMutex()
{
    static std::mutex mutex;
    return mutex;
}

constexpr const char* BrightRed = "\x1b[91m";
constexpr const char* BrightMagenta = "\x1b[95m";
constexpr const char* ResetColour = "\x1b[0m";
}  // namespace

ConsoleReporting::ConsoleReporting(int threshold, bool showTimestamp, bool showLevel, std::FILE* out, Clock clock)
    : IReporting(threshold),
      m_showTimestamp(showTimestamp),
      m_showLevel(showLevel),
      m_out(out ? out : stdout),
      m_colour(::isatty(::fileno(m_out)) == 1),
      // The log sink reads the system clock itself: its lines carry the moment they were written, whatever
      // time source the code being logged runs on (its own clock seam is what tests replace).
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
{
}

void ConsoleReporting::setLevel(int level)
{
    IReporting::setLevel(level);
    m_secondary.setLevel(level);
}

void ConsoleReporting::report(int level, const std::string& text)
{
    if (m_secondary.passes(level))
        m_secondary.report(level, text);

    std::string line;
    std::tm local{};
    if (m_showTimestamp && localTime(m_clock(), local))
        line = formatLogLine(local, m_showLevel ? reportingLevelName(level) : "", text);
    else
        line = text;

    std::lock_guard lock(m_mutex);
    const bool coloured = m_colour && (level == Error || level == Critical);
    std::unique_lock<std::mutex> colourLock;
    if (coloured)
    {
        colourLock = std::unique_lock(colourMutex());
        std::fputs(level == Error ? BrightRed : BrightMagenta, m_out);
    }
    std::fputs(line.c_str(), m_out);
    if (coloured)
        std::fputs(ResetColour, m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

}  // namespace utils
