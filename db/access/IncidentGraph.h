#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

namespace da
{

// An object of an incident's graph. Two objects are the same when id, type and group flag (an unknown
// flag being a value of its own) are equal.
struct IncidentGraphObject
{
    std::int64_t id = 0;
    ah::DatabaseObjectType type = ah::DatabaseObjectType::Executable;
    std::optional<bool> isGroup;

    friend bool operator==(const IncidentGraphObject&, const IncidentGraphObject&) = default;
    friend bool operator<(const IncidentGraphObject& a, const IncidentGraphObject& b)
    {
        return std::tie(a.id, a.type, a.isGroup) < std::tie(b.id, b.type, b.isGroup);
    }
};

struct IncidentGraphNode
{
    IncidentGraphObject object;
    std::uint64_t riskScore = 0;
    std::uint64_t highestSeverityScore = 0;
    std::string label;
    bool sourceNode = false;
    // Nodes folded into this one, to any depth.
    std::vector<IncidentGraphNode> associatedNodes;

    friend bool operator==(const IncidentGraphNode&, const IncidentGraphNode&) = default;
};

// A detection along an edge: its id and severity score.
using IncidentEdgeDetection = std::pair<std::int32_t, std::uint64_t>;

struct IncidentEdge
{
    IncidentGraphObject source;
    IncidentGraphObject target;
    std::uint64_t highestSeverityScore = 0;
    std::uint64_t riskScore = 0;
    std::vector<IncidentEdgeDetection> detections;

    friend bool operator==(const IncidentEdge&, const IncidentEdge&) = default;
};

// Nodes and edges in the order the console receives them.
struct IncidentGraph
{
    std::vector<IncidentGraphNode> nodes;
    std::vector<IncidentEdge> edges;

    friend bool operator==(const IncidentGraph&, const IncidentGraph&) = default;
};

}  // namespace da
