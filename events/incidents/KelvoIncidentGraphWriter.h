#pragma once

#include <optional>
#include <vector>

#include "db/access/IncidentGraph.h"
#include "db/access/IncidentRelatedObject.h"
#include "events/incidents/IncidentGraphWriter.h"

namespace da
{
class IIncidentContextData;
}  // namespace da

namespace events
{

// The graph of a cloud incident, whose objects this database does not keep as an incident: its edges are worked
// out as for a local incident over the objects it holds, and nothing is stored.
class KelvoIncidentGraphWriter : public IncidentGraphWriter
{
public:
    KelvoIncidentGraphWriter(const IncidentGraphAreas& data, da::IIncidentContextData& graphData,
                             IStoredEventsSource* events, const utils::ITimeSource& time,
                             std::vector<da::IncidentRelatedObject> objects);

    // The objects it was given, whatever the incident.
    std::vector<da::IncidentRelatedObjectInfo> getIncidentObjects(std::int32_t incidentId) override;
    // Nothing when the edges or the graph cannot be read.
    std::optional<da::IncidentGraph> buildGraphWithoutStoring();

private:
    std::vector<da::IncidentRelatedObject> m_objects;
    da::IIncidentContextData& m_graphData;
};

}  // namespace events
