#include "events/stored/DateEventFilter.h"

#include "db/PreparedStatement.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

namespace
{

bool sameFields(const std::tm& a, const std::tm& b) noexcept
{
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
           a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
           a.tm_isdst == b.tm_isdst;
}

EventFilterBuilder::Binder bindDates(std::tm first, std::optional<std::tm> second)
{
    return [first, second](dbc::PreparedStatement& statement, std::uint32_t& position) {
        statement.setDateTime(position++, first, dbc::DateTimeKind_DateTime);
        if (second)
            statement.setDateTime(position++, *second, dbc::DateTimeKind_DateTime);
    };
}

}  // namespace

DateEventFilter::DateEventFilter(std::optional<std::tm> from, std::optional<std::tm> to)
    : EventFilter(event_filter_kind::kDate), m_from(from), m_to(to)
{
}

bool DateEventFilter::isUsable(const std::optional<std::tm>& date) noexcept
{
    if (!date)
        return false;
    const std::tm zero{};
    if (sameFields(*date, zero))
        return false;
    return date->tm_mon >= 0 && date->tm_mon <= 11 && date->tm_mday >= 1 && date->tm_mday <= 31 && date->tm_hour >= 0 &&
           date->tm_hour <= 23 && date->tm_min >= 0 && date->tm_min <= 59 && date->tm_sec >= 0 && date->tm_sec <= 59;
}

void DateEventFilter::apply(EventFilterBuilder& builder) const
{
    const bool from = isUsable(m_from);
    const bool to = isUsable(m_to);
    if (from && to)
    {
        if (sameFields(*m_from, *m_to))
            builder.addCondition("events.timestamp = ?", bindDates(*m_from, std::nullopt));
        else
            builder.addCondition("events.timestamp BETWEEN ? AND ?", bindDates(*m_from, m_to));
    }
    else if (from)
        builder.addCondition("events.timestamp > ?", bindDates(*m_from, std::nullopt));
    else if (to)
        builder.addCondition("events.timestamp < ?", bindDates(*m_to, std::nullopt));
}

}  // namespace da
