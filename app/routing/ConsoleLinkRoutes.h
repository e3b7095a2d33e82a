#pragma once

#include <functional>
#include <memory>

#include "db/access/DataAreaSupplier.h"

namespace impl
{
class AsioServerBase;
}

namespace web
{
class IPublicBaseUrl;
}  // namespace web
namespace da
{
class IAlarmLookupsData;
class IAlarmRecordsData;
}  // namespace da

namespace application
{

// The web console's link routes, which redirect to a console page: GET|POST "/FRONTEND/AUDITLINK". They
// are not authorised: a link carries a view, and the console asks for a login itself.
void addConsoleLinkRoutes(impl::AsioServerBase& server, std::shared_ptr<const web::IPublicBaseUrl> baseUrl);

// What the deep links look up: computers in the machines' objects, detections in the alarms'.
struct ConsoleDeepLinkData
{
    da::DataAreaSupplier<da::IAlarmRecordsData> machines;
    da::DataAreaSupplier<da::IAlarmLookupsData> alarms;
};

// The deep links that name a console object by UUID or a list by filter, GET only, answered on the
// listener's own thread without a token: "/FRONTEND/DETECTIONSLINK" (the list, one detection, the exclusion
// of one detection), "/FRONTEND/ENDPOINTSLINK/{uuid}" and "/FRONTEND/INCIDENTSLINK" (the list, one incident).
// cloudIncidents answers whether the cloud incident service keeps the incidents.
void addConsoleDeepLinkRoutes(impl::AsioServerBase& server, std::shared_ptr<const web::IPublicBaseUrl> baseUrl,
                              ConsoleDeepLinkData data, std::function<bool()> cloudIncidents);

}  // namespace application
