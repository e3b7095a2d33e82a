/*
 * Limits an event query to the computers one background task may search: an inner join drops
 * events whose client has no row in the access table, and a condition picks the rows of the task.
 */
#include "events/stored/AccessibleMachinesEventFilter.h"

#include <fmt/format.h>

#include "db/PreparedStatement.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

namespace
{
constexpr const char* kAccessTable = "background_task_search_access";
}

AccessibleMachinesEventFilter::AccessibleMachinesEventFilter(std::int32_t taskId)
    : EventFilter(event_filter_kind::kAccessibleMachines), m_taskId(taskId)
{
}

void AccessibleMachinesEventFilter::apply(EventFilterBuilder& builder) const
{
    builder.addJoin(kAccessTable, fmt::format("INNER JOIN {0} ON events.client = {0}.bgts_groupId", kAccessTable));
    // Copied, so the binder does not depend on this filter's lifetime.
    const std::int32_t taskId = m_taskId;
    builder.addCondition(fmt::format("{}.bgts_taskId = ?", kAccessTable),
                         [taskId](dbc::PreparedStatement& statement, std::uint32_t& position) {
                             statement.setInt32(position++, taskId);
                         });
}

}  // namespace da
