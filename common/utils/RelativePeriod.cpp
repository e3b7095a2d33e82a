#include "common/utils/RelativePeriod.h"

#include <regex>
#include <stdexcept>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

namespace utils
{

namespace
{

const std::regex& relativePeriodPattern()
{
    static const std::regex pattern("(\\d)([hdwmy]) ([\\-]?\\d{1,4})");
    return pattern;
}

const boost::posix_time::ptime kEpoch(boost::gregorian::date(1970, 1, 1));

}  // namespace

std::optional<RelativePeriod> parseRelativePeriod(const std::string& text)
{
    // The longest valid text is "9d -9999"; anything longer fails without running the matcher,
    // whose recursion grows with the input.
    if (text.size() > 8)
        return std::nullopt;
    try
    {
        std::smatch match;
        if (!std::regex_match(text, match, relativePeriodPattern()))
            return std::nullopt;
        RelativePeriod period;
        period.count = std::stoi(match[1].str());
        period.unit = match[2].str()[0];
        period.offset = match[3].length() == 0 ? 0 : std::stoi(match[3].str());
        return period;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

boost::posix_time::ptime subtractCalendarUnits(boost::posix_time::ptime time, int count, char unit)
{
    using boost::gregorian::days;
    using boost::gregorian::months;
    switch (unit)
    {
    case 'd':
        return time - days(count - 1);
    case 'w':
        return time - days(7 * count - 1);
    case 'm':
        return time - months(count);
    case 'y':
        return time - months(12 * count);
    default:
        throw std::invalid_argument(fmt::format("Invalid time unit {}", unit));
    }
}

std::optional<TimePoint> relativePeriodStart(const std::string& text, TimePoint now, bool startOfDay)
{
    const std::optional<RelativePeriod> period = parseRelativePeriod(text);
    if (!period)
        return std::nullopt;

    const auto nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    const boost::posix_time::ptime nowTime = kEpoch + boost::posix_time::seconds(nowSeconds);

    boost::posix_time::ptime start;
    if (period->unit == 'h')
    {
        start = nowTime - boost::posix_time::hours(period->count);
    }
    else
    {
        const boost::gregorian::date day = subtractCalendarUnits(nowTime, period->count, period->unit).date();
        const boost::posix_time::time_duration timeOfDay =
            startOfDay ? boost::posix_time::time_duration(0, 0, 0) : boost::posix_time::time_duration(23, 59, 59);
        start = boost::posix_time::ptime(day, timeOfDay) - boost::posix_time::minutes(period->offset);
    }
    const std::int64_t seconds = (start - kEpoch).total_seconds();
    return TimePoint{Ticks(seconds * kTicksPerSecond)};
}

}  // namespace utils
