#include "events/stored/StoredEventsAccess.h"

#include "events/stored/SqlReader.h"

namespace da
{

StoredEventsAccess::StoredEventsAccess(IReporting& reporting, dbc::Connection& connection,
                                       const ISqlStatementsHandler& statements,
                                       const utils::ConfigurationManager* configuration, IEventReadingStages& stages)
    : m_reporting(reporting),
      m_connection(connection),
      m_statements(statements),
      m_configuration(configuration),
      m_stages(stages)
{
}

bool StoredEventsAccess::readEvents(events::IEventsConsumer& consumer, std::uint64_t* count,
                                    const EventFilterSet& filters, std::string_view queryHint,
                                    ModuleMetadataFlags flags, std::pmr::memory_resource* upstream)
{
    SqlReader reader(m_reporting, &m_connection, m_statements, m_configuration, m_stages, upstream);
    return reader.getEvents(&consumer, count, filters, queryHint, flags);
}

bool StoredEventsAccess::readEventsWithDefaults(events::IEventsConsumer& consumer, std::uint64_t* count,
                                                const EventFilterSet& filters, std::string_view queryHint)
{
    return readEvents(consumer, count, filters, queryHint, ModuleMetadataFlags_All);
}

bool StoredEventsAccess::getEventsCount(std::uint64_t& count, const EventFilterSet& filters, std::string_view queryHint)
{
    SqlReader reader(m_reporting, &m_connection, m_statements, m_configuration, m_stages);
    return reader.getEventsCount(count, filters, queryHint);
}

}  // namespace da
