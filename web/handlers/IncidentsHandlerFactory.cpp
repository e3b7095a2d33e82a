/*
 * Builds the handler for incidents kept in the server's own database; the incident service client
 * is looked at for a log message alone and does not change which handler is returned.
 */
#include "web/handlers/IncidentsHandlerFactory.h"

#include <utility>

#include "cloud/incidents/IIncidentManagementApi.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"

namespace web
{

std::shared_ptr<IncidentsHandler> createIncidentsHandler(const IncidentsHandlerServices& services,
                                                         DatabaseIncidentsHandler::Data data,
                                                         const kelvo_incidents::IIncidentManagementApi* incidentApi)
{
    // A missing setting counts as false and logs nothing. With the setting on, a null client and a
    // client that is not enabled both lead to the error, and the handler is still made.
    if (services.configuration.getBoolAtPath("KelvoIncidentManagement.Enabled", false) &&
        !(incidentApi && incidentApi->isEnabled()))
        services.reporting.error(
            "The cloud incident management service is enabled, but this server has no client of it: incidents are "
            "kept in the server's own database");
    return std::make_shared<DatabaseIncidentsHandler>(services, std::move(data));
}

}  // namespace web
