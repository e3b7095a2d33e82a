#pragma once

class IReporting;
namespace da
{
class IDataAccess;
}
namespace web
{
class IStoredEventsSource;
}

namespace application
{

// Rebuilds the graph edges of every local incident once, when the database asks for it with the
// configuration value "updateIncidentEdges", and then removes the request. A failure is logged and the
// request stays for the next start; the start goes on either way.
void updateIncidentEdgesWhenRequested(IReporting& reporting, da::IDataAccess& data, web::IStoredEventsSource* events);

}  // namespace application
