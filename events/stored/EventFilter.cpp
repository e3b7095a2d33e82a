/*
 * Defaults for filters that offer neither a count statement nor a row estimate.
 */
#include "events/stored/EventFilter.h"

namespace da
{

dbc::PreparedStatementPtr EventFilter::countStatement(dbc::Connection&, const dbc::ISqlStatementsHandler&) const
{
    return {};
}

std::uint64_t EventFilter::estimatedRows() const
{
    return 0;
}

}  // namespace da
