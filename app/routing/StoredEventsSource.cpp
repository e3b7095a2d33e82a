#include "app/routing/StoredEventsSource.h"

#include <memory>
#include <optional>

#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/manager/IConnectionManager.h"
#include "events/stored/StoredEventReadingStages.h"
#include "events/stored/StoredEventsAccess.h"
#include "eventwriter/ModuleInfoCacheMetadataRefresher.h"

namespace application
{

StoredEventsSource::StoredEventsSource(IReporting& reporting, dbc::IConnectionManager& connections,
                                       const dbc::ISqlStatementsHandler& statements,
                                       const utils::ConfigurationManager* configuration,
                                       cloudutils::IModuleInfoCache* moduleInfo)
    : m_reporting(reporting),
      m_connections(connections),
      m_statements(statements),
      m_configuration(configuration),
      m_moduleInfo(moduleInfo)
{
}

bool StoredEventsSource::read(const std::function<bool(da::StoredEventsAccess& events)>& work)
{
    const std::shared_ptr<dbc::Connection> connection = m_connections.getConnection(3);
    std::optional<eventwriter::ModuleInfoCacheMetadataRefresher> refresher;
    if (m_moduleInfo)
        refresher.emplace(*m_moduleInfo);
    da::StoredEventReadingStages stages(refresher ? &*refresher : nullptr);
    da::StoredEventsAccess events(m_reporting, *connection, m_statements, m_configuration, stages,
                                  utils::defaultTimeSource());
    return work(events);
}

}  // namespace application
