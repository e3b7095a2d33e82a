#pragma once

#include <string>
#include <string_view>

#include "common/utils/Ticks.h"

namespace utils
{

// Formats a time point with a caller's pattern that holds one replacement field of time
// conversions, such as "{:%Y-%m-%d %H:%M:%S}"; the broken-down time is UTC unless localTime.
// withMilliseconds appends ".mmm", rounded to the nearest millisecond (ties to even). An invalid
// pattern gives the empty string.
std::string formatTimestamp(TimePoint time, std::string_view pattern, bool withMilliseconds, bool localTime);

}  // namespace utils
