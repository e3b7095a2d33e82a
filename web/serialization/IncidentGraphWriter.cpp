#include "web/serialization/IncidentGraphWriter.h"

#include "common/serialization/ISerializer.h"

namespace web
{

void serializeGraphObject(utils::ISerializer& serializer, const da::IncidentGraphObject& object)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(object.id);
    serializer.writeName("type");
    serializer.writeNumber(object.type);
    serializer.writeName("isGroup");
    serializer.writeRaw(!object.isGroup ? "null" : *object.isGroup ? "true" : "false");
    serializer.endObject();
}

void serializeGraphEdge(utils::ISerializer& serializer, const da::IncidentEdge& edge)
{
    serializer.beginObject();
    serializer.writeName("source");
    serializeGraphObject(serializer, edge.source);
    serializer.writeName("target");
    serializeGraphObject(serializer, edge.target);
    serializer.writeName("highestSeverityScore");
    serializer.writeNumber(edge.highestSeverityScore);
    serializer.writeName("riskScore");
    serializer.writeNumber(edge.riskScore);
    serializer.writeName("detections");
    serializer.beginArray();
    for (const auto& [id, severityScore] : edge.detections)
    {
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("id");
        serializer.writeNumber(id);
        serializer.writeName("severityScore");
        serializer.writeNumber(severityScore);
        serializer.endObject();
    }
    serializer.endArray();
    serializer.endObject();
}

void serializeGraphNodes(utils::ISerializer& serializer, const std::vector<da::IncidentGraphNode>& nodes)
{
    serializer.beginArray();
    for (const auto& node : nodes)
    {
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("object");
        serializeGraphObject(serializer, node.object);
        serializer.writeName("riskScore");
        serializer.writeNumber(node.riskScore);
        serializer.writeName("highestSeverityScore");
        serializer.writeNumber(node.highestSeverityScore);
        serializer.writeName("label");
        serializer.writeString(node.label);
        serializer.writeName("sourceNode");
        serializer.writeRaw(node.sourceNode ? "true" : "false");
        serializer.writeName("associatedNodes");
        serializeGraphNodes(serializer, node.associatedNodes);
        serializer.endObject();
    }
    serializer.endArray();
}

void serializeIncidentGraph(utils::ISerializer& serializer, const da::IncidentGraph& graph)
{
    serializer.beginObject();
    serializer.writeName("nodes");
    serializeGraphNodes(serializer, graph.nodes);
    serializer.writeName("edges");
    serializer.beginArray();
    for (const auto& edge : graph.edges)
    {
        serializer.nextElement();
        serializeGraphEdge(serializer, edge);
    }
    serializer.endArray();
    serializer.endObject();
}

}  // namespace web
