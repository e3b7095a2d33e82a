#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace reporters
{

// Text from agents and console users inside one log line: CR and LF are written as \r and \n, so that a
// peer cannot start a forged line. Backslashes stay as they are: Windows paths must read as paths.
std::string escapeLineBreaks(std::string_view text);

// Seconds since 1970 as local time, "2024-01-02 03:04:05".
std::string localTimeText(std::int64_t secondsSince1970);

}  // namespace reporters
