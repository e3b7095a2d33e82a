#include "console/connector/ConsoleApiTime.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include "common/utils/DateTimeText.h"
#include "db/access/DataAccessTime.h"

namespace console
{

namespace tovra = Taliso::Common::Microservices::TovraApi;

std::optional<tovra::UTCTime> toUtcTime(utils::TimePoint moment)
{
    // Fails before 1970 on the ticks themselves: half a second before would otherwise truncate to the epoch.
    const std::optional<std::tm> fields = da::toUtcTm(moment);
    if (!fields)
        return std::nullopt;
    tovra::UTCTime stamp;
    stamp.set_year(fields->tm_year + 1900);
    stamp.set_month(fields->tm_mon + 1);
    stamp.set_day(fields->tm_mday);
    stamp.set_hour(fields->tm_hour);
    stamp.set_minute(fields->tm_min);
    stamp.set_second(fields->tm_sec);
    return stamp;
}

std::optional<utils::TimePoint> fromUtcTime(const tovra::UTCTime& stamp)
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    // The two shifts into the calendar convention of std::tm would overflow here; both values lie far
    // outside the range below anyway.
    if (stamp.year() < lowest + 1900 || stamp.month() == lowest)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = stamp.year() - 1900;
    fields.tm_mon = stamp.month() - 1;
    fields.tm_mday = stamp.day();
    fields.tm_hour = stamp.hour();
    fields.tm_min = stamp.minute();
    fields.tm_sec = stamp.second();
    // Normalised in 64-bit arithmetic, which every combination of int32 fields fits.
    const std::int64_t seconds = utils::utcSecondsFromTm(fields);
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max() / utils::kTicksPerSecond;
    if (seconds < 0 || seconds > latest)
        return std::nullopt;
    return utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
}

}  // namespace console
