#pragma once

#include <vector>

#include "db/access/IncidentGraph.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// {"id", "type", "isGroup" (true, false or null)}
void serializeGraphObject(utils::ISerializer& serializer, const da::IncidentGraphObject& object);
// {"source", "target", "highestSeverityScore", "riskScore", "detections": [{"id", "severityScore"}...]}
void serializeGraphEdge(utils::ISerializer& serializer, const da::IncidentEdge& edge);
// [{"object", "riskScore", "highestSeverityScore", "label", "sourceNode", "associatedNodes": [...]}...]
void serializeGraphNodes(utils::ISerializer& serializer, const std::vector<da::IncidentGraphNode>& nodes);
// {"nodes": [...], "edges": [...]}
void serializeIncidentGraph(utils::ISerializer& serializer, const da::IncidentGraph& graph);

}  // namespace web
