#pragma once

#include <optional>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "common/utils/Ticks.h"

namespace utils
{

// A period of the web console's filters such as "7d 60": the last seven days, in a client whose
// local day starts 60 minutes before UTC's.
struct RelativePeriod
{
    int count = 0;    // 0 to 9
    char unit = 'd';  // 'h', 'd', 'w', 'm' or 'y'
    int offset = 0;   // minutes, -9999 to 9999, subtracted from the day boundary
};

std::optional<RelativePeriod> parseRelativePeriod(const std::string& text);

// Steps back by calendar units: 'd' count-1 days, 'w' 7*count-1 days, 'm' count months, 'y' count
// years (month ends stay month ends). Any other unit throws std::invalid_argument.
boost::posix_time::ptime subtractCalendarUnits(boost::posix_time::ptime time, int count, char unit);

// The first (startOfDay) or last second of the period's first day, in whole seconds; hours are
// counted back from now.
std::optional<TimePoint> relativePeriodStart(const std::string& text, TimePoint now, bool startOfDay);

}  // namespace utils
