#pragma once

#include <memory>

#include "web/handlers/IncidentsHandlerServices.h"

namespace web
{

class IncidentsHandler;

// The one incidents handler of the server. Incidents are kept in this database: with
// KelvoIncidentManagement.Enabled set the cloud incident service would keep them, but this server has no
// client of it, so that is logged as an error and the incidents stay here.
std::shared_ptr<IncidentsHandler> createIncidentsHandler(const IncidentsHandlerServices& services);

}  // namespace web
