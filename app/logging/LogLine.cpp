/*
 * Converts a moment to local time and renders a log line from it. The result goes into the
 * caller's std::tm, so threads share no buffer; formatLogLine must run on the thread being logged,
 * whose id it prints.
 */
#include "app/logging/LogLine.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <unistd.h>

namespace utils
{

bool localTime(std::chrono::system_clock::time_point time, std::tm& out)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    return ::localtime_r(&seconds, &out) != nullptr;
}

std::string formatLogLine(const std::tm& local, std::string_view levelName, std::string_view text)
{
    return fmt::format("{:%Y-%m-%d %H:%M:%S} {} {}: {}", local, static_cast<long>(::gettid()), levelName, text);
}

}  // namespace utils
