/*
 * Builds the graph of an incident from objects the caller supplies. buildGraphWithoutStoring takes
 * them from the getIncidentObjects override, passes them as new objects to the inherited edge
 * computation, then hands the edges and the same objects to the context data.
 */
#include "events/incidents/KelvoIncidentGraphWriter.h"

#include <utility>

#include "db/access/IIncidentContextData.h"

namespace events
{

KelvoIncidentGraphWriter::KelvoIncidentGraphWriter(const IncidentGraphAreas& data, da::IIncidentContextData& graphData,
                                                   IStoredEventsSource* events, const utils::ITimeSource& time,
                                                   std::vector<da::IncidentRelatedObject> objects)
    : IncidentGraphWriter(data, events, time), m_objects(std::move(objects)), m_graphData(graphData)
{
}

std::vector<da::IncidentRelatedObjectInfo> KelvoIncidentGraphWriter::getIncidentObjects(std::int32_t)
{
    std::vector<da::IncidentRelatedObjectInfo> objects;
    objects.reserve(m_objects.size());
    // Only id and type are carried over; the third member stays empty.
    for (const da::IncidentRelatedObject& object : m_objects)
        objects.push_back({object.objectId, object.objectType, std::nullopt});
    return objects;
}

std::optional<da::IncidentGraph> KelvoIncidentGraphWriter::buildGraphWithoutStoring()
{
    const std::vector<da::IncidentRelatedObjectInfo> objects = getIncidentObjects(0);
    // No local incident: every edge is new, and none is looked up among stored ones.
    const auto edges = computeIncidentEdges(0, objects);
    if (!edges)
        return std::nullopt;
    // Failed edge computation answers with an empty optional, whereas this read may throw; both
    // reach the caller as nothing.
    try
    {
        return m_graphData.getIncidentGraphWithoutStoring(m_objects, *edges);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

}  // namespace events
