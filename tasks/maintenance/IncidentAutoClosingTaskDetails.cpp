#include "tasks/maintenance/IncidentAutoClosingTaskDetails.h"

#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/access/IIncidentsData.h"

namespace tasks
{

IncidentAutoClosingTaskDetails::IncidentAutoClosingTaskDetails(IReporting& reporting,
                                                               da::DataAreaSupplier<da::IIncidentsData> incidents)
    : m_reporting(reporting), m_incidents(std::move(incidents))
{
}

utils::Ticks IncidentAutoClosingTaskDetails::readPeriod(const utils::ConfigurationManager& configuration)
{
    return configuration.getDuration("Server", "IncidentAutoClosingTaskPeriod", defaultPeriod);
}

void IncidentAutoClosingTaskDetails::run()
{
    const std::shared_ptr<da::IIncidentsData> dataAccess = m_incidents();
    const std::vector<int> ids = dataAccess->getIncidentsToAutoClose();
    for (const int id : ids)
    {
        // No actor: the server's own closing writes no audit record.
        dataAccess->updateIncidentStatus(id, statusClosed, reasonCancelled, false, nullptr);
        m_reporting.info("Automatically closing incident with id {}", id);
    }
}

}  // namespace tasks
