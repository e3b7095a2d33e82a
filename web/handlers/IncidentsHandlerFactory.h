#pragma once

#include <memory>

#include "web/handlers/DatabaseIncidentsHandler.h"
#include "web/handlers/IncidentsHandlerServices.h"

namespace kelvo_incidents
{
class IIncidentManagementApi;
}  // namespace kelvo_incidents

namespace web
{

// The one incidents handler of the incidents kept in this database. While the cloud incident service keeps
// the incidents, the console's cloud handler answers for them with incidentApi, the server's client of that
// service (null when the server has none). KelvoIncidentManagement.Enabled without an enabled client is logged
// as an error: the incidents then stay here.
std::shared_ptr<IncidentsHandler> createIncidentsHandler(const IncidentsHandlerServices& services,
                                                         DatabaseIncidentsHandler::Data data,
                                                         const kelvo_incidents::IIncidentManagementApi* incidentApi);

}  // namespace web
