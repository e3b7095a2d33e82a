/*
 * Keeps the events whose ids stand in a table the caller has filled, by an inner join on the given
 * column. An id that stands there twice yields its event twice, and an empty table yields none.
 */
#include "events/stored/IdsTableJoinEventFilter.h"

#include <utility>

#include <fmt/format.h>

#include "db/statements/SqlIdentifier.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

IdsTableJoinEventFilter::IdsTableJoinEventFilter(std::string table, std::string column)
    : EventFilter(event_filter_kind::kIdsTableJoin), m_table(std::move(table)), m_column(std::move(column))
{
}

void IdsTableJoinEventFilter::apply(EventFilterBuilder& builder) const
{
    // Both go into the text: checked as identifiers first.
    const std::string table = dbc::SqlIdentifier(m_table).name();
    const std::string column = dbc::SqlIdentifier(m_column).name();
    builder.addJoin(table, fmt::format("INNER JOIN {0} ON {0}.{1} = events.eventId", table, column));
}

}  // namespace da
