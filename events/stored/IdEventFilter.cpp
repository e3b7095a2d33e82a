/*
 * Restricts events by id, with a closed range when an upper id is set and an open one above the
 * lower id otherwise.
 */
#include "events/stored/IdEventFilter.h"

#include "db/PreparedStatement.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

IdEventFilter::IdEventFilter(std::int64_t from, std::optional<std::int64_t> to)
    : EventFilter(event_filter_kind::kId), m_from(from), m_to(to)
{
}

void IdEventFilter::apply(EventFilterBuilder& builder) const
{
    const std::int64_t from = m_from;
    if (m_to)
    {
        const std::int64_t to = *m_to;
        builder.addCondition("events.eventId BETWEEN ? AND ?",
                             [from, to](dbc::PreparedStatement& statement, std::uint32_t& position) {
                                 // Bound in the order of the placeholders; position moves on past
                                 // both.
                                 statement.setInt64(position++, from);
                                 statement.setInt64(position++, to);
                             });
        return;
    }
    builder.addCondition("events.eventId > ?", [from](dbc::PreparedStatement& statement, std::uint32_t& position) {
        statement.setInt64(position++, from);
    });
}

std::uint64_t IdEventFilter::estimatedRows() const
{
    // A missing upper id or a reversed range counts as 0, which also keeps the subtraction from
    // wrapping.
    if (!m_to || *m_to < m_from)
        return 0;
    // Subtracted as unsigned because a wide range overflows the signed type: from -1 to the
    // largest int64 gives 2^63.
    return static_cast<std::uint64_t>(*m_to) - static_cast<std::uint64_t>(m_from);
}

}  // namespace da
