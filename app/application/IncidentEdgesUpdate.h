#pragma once

#include "events/incidents/IncidentGraphWriter.h"

class IReporting;
namespace da
{
class IConfigurationData;
}  // namespace da

namespace application
{

// Rebuilds the graph edges of every local incident once, when the database asks for it with the
// configuration value "updateIncidentEdges", and then removes the request. A failure is logged and the
// request stays for the next start; the start goes on either way. The request is read and removed through
// settings, the edges rebuilt through graph.
void updateIncidentEdgesWhenRequested(IReporting& reporting, da::IConfigurationData& settings,
                                      const events::IncidentGraphAreas& graph, events::IStoredEventsSource* events);

}  // namespace application
