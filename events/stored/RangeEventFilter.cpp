/*
 * Turns a page request into the query's limit clause and sort direction. The clause comes from the
 * statement catalogue, with offset and count formatted into its text.
 */
#include "events/stored/RangeEventFilter.h"

#include "db/statements/ISqlStatementsHandler.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

RangeEventFilter::RangeEventFilter(std::uint64_t offset, std::uint64_t count, std::uint32_t order)
    : EventFilter(event_filter_kind::kRange), m_offset(offset), m_count(count), m_order(order)
{
}

void RangeEventFilter::apply(EventFilterBuilder& builder) const
{
    // Stays empty for an order other than 0 or 1, so the builder gets no direction.
    std::string order;
    if (m_order == kAscending)
        order = "ASC";
    else if (m_order == kDescending)
        order = "DESC";
    builder.setLimit(builder.statements().formatStatement(dbc::sqlStatement<"LIMIT">(), m_offset, m_count).text,
                     std::move(order));
}

std::uint64_t RangeEventFilter::estimatedRows() const
{
    return m_count;
}

}  // namespace da
