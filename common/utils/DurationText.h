#pragma once

#include <optional>
#include <string>

#include "common/utils/Ticks.h"

namespace utils
{

// Reads a duration written as an unsigned number and one unit: d, h, m, s, ms or us ("90s", "250ms").
// A bare 0 is accepted. Returns false for anything else and for values that do not fit the tick count.
bool parseDuration(const std::string& text, Ticks& out);

// The parsed text when it is present and valid, else the default.
Ticks durationOrDefault(const std::optional<std::string>& text, Ticks defaultValue);

// A duration in the syntax parseDuration reads, with the largest unit that divides it exactly.
std::string toDurationString(Ticks duration);

// A duration for people, with several units: "1h30m5s". Empty below one microsecond.
std::string formatDuration(Ticks duration);

}  // namespace utils
