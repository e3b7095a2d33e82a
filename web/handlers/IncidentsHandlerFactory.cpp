#include "web/handlers/IncidentsHandlerFactory.h"

#include "cloud/incidents/IIncidentManagementApi.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "web/handlers/DatabaseIncidentsHandler.h"

namespace web
{

std::shared_ptr<IncidentsHandler> createIncidentsHandler(const IncidentsHandlerServices& services,
                                                         const kelvo_incidents::IIncidentManagementApi* incidentApi)
{
    if (services.configuration.getBoolAtPath("KelvoIncidentManagement.Enabled", false) &&
        !(incidentApi && incidentApi->isEnabled()))
        services.reporting.error(
            "The cloud incident management service is enabled, but this server has no client of it: incidents are "
            "kept in the server's own database");
    return std::make_shared<DatabaseIncidentsHandler>(services);
}

}  // namespace web
