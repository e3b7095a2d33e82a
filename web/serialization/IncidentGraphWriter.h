#pragma once

#include <vector>

#include "db/access/IncidentGraph.h"

class ISerializer;

namespace web
{

// {"id", "type", "isGroup" (true, false or null)}
void serializeGraphObject(ISerializer& serializer, const da::IncidentGraphObject& object);
// {"source", "target", "highestSeverityScore", "riskScore", "detections": [{"id", "severityScore"}...]}
void serializeGraphEdge(ISerializer& serializer, const da::IncidentEdge& edge);
// [{"object", "riskScore", "highestSeverityScore", "label", "sourceNode", "associatedNodes": [...]}...]
void serializeGraphNodes(ISerializer& serializer, const std::vector<da::IncidentGraphNode>& nodes);
// {"nodes": [...], "edges": [...]}
void serializeIncidentGraph(ISerializer& serializer, const da::IncidentGraph& graph);

}  // namespace web
