/*
 * Adds a join to the clients table under its own alias and a condition on its removed column. As
 * the join is an inner one, events whose client has no clients row are dropped too.
 */
#include "events/stored/SqlRemovedMachinesFilter.h"

#include <fmt/format.h>

#include "events/stored/EventFilterBuilder.h"

namespace da
{

namespace
{
constexpr const char* kRemovedAlias = "clients_removed";
}

SqlRemovedMachinesFilter::SqlRemovedMachinesFilter() : EventFilter(event_filter_kind::kRemovedMachines) {}

void SqlRemovedMachinesFilter::apply(EventFilterBuilder& builder) const
{
    builder.addJoin(kRemovedAlias,
                    fmt::format("INNER JOIN clients AS {0} ON {0}.client_id = events.client", kRemovedAlias));
    builder.addCondition(fmt::format("{}.removed = 0", kRemovedAlias));
}

}  // namespace da
