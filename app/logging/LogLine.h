#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace utils
{

// The local time of a moment in whole seconds; false when it cannot be converted.
bool localTime(std::chrono::system_clock::time_point time, std::tm& out);

// "{:%Y-%m-%d %H:%M:%S} {} {}: {}": local time, the calling thread's id, the level name and the text.
std::string formatLogLine(const std::tm& local, std::string_view levelName, std::string_view text);

}  // namespace utils
