#pragma once

#include "common/utils/Ticks.h"

#include <optional>
#include <string_view>

namespace filter_parsers
{

// The time point of a date-time literal of a filter: "YYYY-MM-DDTHH:MM:SS" followed by "Z" (UTC), by
// an offset "+HH:MM", "-HH:MM" or " HH:MM" (a blank is a plus sign that lost its way through URL
// decoding), or by nothing (the server's local standard time, daylight saving never applied).
// A date or time with a field out of range is no date-time: nothing.
std::optional<utils::TimePoint> parseFilterDateTime(std::string_view text);

}  // namespace filter_parsers
