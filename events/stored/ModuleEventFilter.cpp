/*
 * Selects the events of one module by going from the event to its process and from there to the
 * module.
 */
#include "events/stored/ModuleEventFilter.h"

#include "db/PreparedStatement.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

ModuleEventFilter::ModuleEventFilter(std::int64_t moduleId)
    : EventFilter(event_filter_kind::kModule), m_moduleId(moduleId)
{
}

void ModuleEventFilter::apply(EventFilterBuilder& builder) const
{
    builder.addJoin("processes", "LEFT JOIN processes ON events.process = processes.processId");
    // Must follow the processes join, whose moduleId it refers to.
    builder.addJoin("modules", "LEFT JOIN modules ON processes.moduleId = modules.moduleId");
    const std::int64_t moduleId = m_moduleId;
    // Also drops the rows for which the left joins found no process or module, since NULL equals
    // nothing.
    builder.addCondition("modules.moduleId = ?",
                         [moduleId](dbc::PreparedStatement& statement, std::uint32_t& position) {
                             statement.setInt64(position++, moduleId);
                         });
}

}  // namespace da
