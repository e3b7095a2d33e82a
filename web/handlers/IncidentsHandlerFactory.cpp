#include "web/handlers/IncidentsHandlerFactory.h"

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "web/handlers/DatabaseIncidentsHandler.h"

namespace web
{

std::shared_ptr<IncidentsHandler> createIncidentsHandler(const IncidentsHandlerServices& services)
{
    if (services.configuration.getBoolAtPath("KelvoIncidentManagement.Enabled", false))
        services.reporting.error(
            "The cloud incident management service is enabled, but this server has no client of it: incidents are "
            "kept in the server's own database");
    return std::make_shared<DatabaseIncidentsHandler>(services);
}

}  // namespace web
