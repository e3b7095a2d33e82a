/*
 * Simplifies an incident graph by folding certain neighbours into their computers, and computes a
 * hash of a graph's JSON text. The merge works on indices into the node and edge vectors, so
 * removals are only noted while it runs and carried out at the very end. Edges are rescored before
 * nodes, because a node's severity is taken from its edges. The hash covers the graph as it stands
 * at the call, so merging first gives a different hash whenever the merge changes the JSON.
 */
#include "web/util/IncidentGraphMerge.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/serialization/JsonSerializer.h"
#include "common/utils/FileUtils.h"
#include "common/utils/HexText.h"
#include "web/serialization/IncidentGraphWriter.h"

namespace web
{
namespace incident_graph_detail
{

constexpr ah::DatabaseObjectType kComputer = ah::DatabaseObjectType::Computer;
// The kind of node a computer absorbs when it is the node's only computer.
constexpr auto kAbsorbed = static_cast<ah::DatabaseObjectType>(9);

using EdgeLists = std::map<da::IncidentGraphObject, std::vector<std::size_t>>;

// When both ends have the type, the source is returned.
std::optional<da::IncidentGraphObject> endOfType(const da::IncidentEdge& edge, ah::DatabaseObjectType type)
{
    if (edge.source.type == type)
        return edge.source;
    if (edge.target.type == type)
        return edge.target;
    return std::nullopt;
}

// Direction is ignored: an edge from a to b and one from b to a both link the pair.
bool links(const da::IncidentEdge& edge, const da::IncidentGraphObject& a, const da::IncidentGraphObject& b)
{
    return (edge.source == a && edge.target == b) || (edge.source == b && edge.target == a);
}

// The one neighbour of type 9 of the computer, when it has exactly one and that neighbour touches no
// other computer.
std::optional<da::IncidentGraphObject> exclusiveNeighbour(const da::IncidentGraph& graph, EdgeLists& edgesOf,
                                                          const da::IncidentGraphObject& computer)
{
    std::optional<da::IncidentGraphObject> candidate;
    for (std::size_t e : edgesOf[computer])
    {
        if (const auto end = endOfType(graph.edges[e], kAbsorbed))
        {
            // This counts edges, not distinct neighbours: two parallel edges to the same object
            // also end the search with nothing.
            if (candidate)
                return std::nullopt;
            candidate = end;
        }
    }
    if (!candidate)
        return std::nullopt;
    // The edge to this computer is itself counted, so exactly 1 means that no other edge of the
    // candidate reaches a computer.
    std::size_t computerEdges = 0;
    for (std::size_t e : edgesOf[*candidate])
        if (graph.edges[e].source.type == kComputer || graph.edges[e].target.type == kComputer)
            ++computerEdges;
    return computerEdges == 1 ? candidate : std::nullopt;
}

// Detections equal to one already present are skipped, so a detection that both edges carry is not
// summed twice when the edge is rescored.
void mergeDetections(da::IncidentEdge& into, const da::IncidentEdge& from)
{
    for (const auto& detection : from.detections)
        if (std::find(into.detections.begin(), into.detections.end(), detection) == into.detections.end())
            into.detections.push_back(detection);
}

// Erases from the highest index down, so the lower ones stay valid: {4, 1, 4} becomes {1, 4}, then
// 4 goes and then 1. Without the removal of duplicates, the second 4 would erase the element that
// had moved into that place.
template <typename T>
void eraseIndices(std::vector<T>& items, std::vector<std::size_t> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(*it));
}

}  // namespace incident_graph_detail

void mergeIncidentGraph(da::IncidentGraph& graph)
{
    using namespace incident_graph_detail;

    EdgeLists edgesOf;
    std::map<da::IncidentGraphObject, std::size_t> indexOf;
    for (std::size_t n = 0; n < graph.nodes.size(); ++n)
    {
        // Gives a node without edges an empty list.
        edgesOf[graph.nodes[n].object];
        indexOf.emplace(graph.nodes[n].object, n);
    }
    for (std::size_t e = 0; e < graph.edges.size(); ++e)
    {
        edgesOf[graph.edges[e].source].push_back(e);
        edgesOf[graph.edges[e].target].push_back(e);
    }

    std::vector<std::size_t> edgesToRemove;
    std::vector<std::size_t> nodesToRemove;
    std::vector<std::size_t> edgesToRescore;

    for (std::size_t c = 0; c < graph.nodes.size(); ++c)
    {
        const da::IncidentGraphObject computer = graph.nodes[c].object;
        if (computer.type != kComputer)
            continue;
        // Decided on the edges as earlier rounds left them, so node order matters: once a computer
        // takes over an edge to another type 9 object, that edge counts as a computer edge of that
        // object.
        const auto neighbour = exclusiveNeighbour(graph, edgesOf, computer);
        if (!neighbour)
            continue;
        const auto neighbourIndex = indexOf.find(*neighbour);
        // An edge may name an object that has no node; then nothing is folded.
        if (neighbourIndex == indexOf.end())
            continue;

        // A copy, because the loop changes edge lists, and for an edge from the neighbour to
        // itself that would be the very list being walked.
        const std::vector<std::size_t> neighbourEdges = edgesOf[*neighbour];
        for (std::size_t e : neighbourEdges)
        {
            da::IncidentEdge& moved = graph.edges[e];
            const da::IncidentGraphObject other = moved.source == *neighbour ? moved.target : moved.source;
            auto& computerEdges = edgesOf[computer];
            const auto existing = std::find_if(computerEdges.begin(), computerEdges.end(), [&](std::size_t f) {
                return f != e && links(graph.edges[f], computer, other);
            });
            // The computer already has an edge to this object, in either direction. That edge
            // takes the detections, and the moved one leaves the other object's list so that it is
            // not scored there again.
            if (existing != computerEdges.end())
            {
                mergeDetections(graph.edges[*existing], moved);
                edgesToRemove.push_back(e);
                auto& otherEdges = edgesOf[other];
                otherEdges.erase(std::remove(otherEdges.begin(), otherEdges.end(), e), otherEdges.end());
                edgesToRescore.push_back(*existing);
                continue;
            }
            if (moved.source == *neighbour)
                moved.source = computer;
            if (moved.target == *neighbour)
                moved.target = computer;
            // The edge between computer and neighbour now has the computer at both ends, so it is
            // dropped. Its index stays in the computer's list, and its detections still count in
            // the computer's scores below.
            if (moved.source == moved.target)
                edgesToRemove.push_back(e);
            else
                computerEdges.push_back(e);
        }
        // Stores a copy, since the neighbour's own node is erased at the end.
        graph.nodes[c].associatedNodes.push_back(graph.nodes[neighbourIndex->second]);
        nodesToRemove.push_back(neighbourIndex->second);
    }

    // Joined edges are scored anew from their combined detections: scores 40 and 70 give a highest
    // severity of 70 and a risk of 110.
    for (std::size_t e : edgesToRescore)
    {
        da::IncidentEdge& edge = graph.edges[e];
        edge.highestSeverityScore = 0;
        edge.riskScore = 0;
        for (const auto& [id, score] : edge.detections)
        {
            edge.highestSeverityScore = std::max(edge.highestSeverityScore, score);
            edge.riskScore += score;
        }
    }

    for (auto& node : graph.nodes)
    {
        // A set, so a detection found on several edges counts once: edges with {A 30, B 20} and {A
        // 30} give a risk of 50, not 80.
        std::set<da::IncidentEdgeDetection> detections;
        for (std::size_t e : edgesOf[node.object])
        {
            // Starts from the node's present severity, so this can raise it but not lower it; the
            // risk score is built up from 0.
            node.highestSeverityScore = std::max(node.highestSeverityScore, graph.edges[e].highestSeverityScore);
            detections.insert(graph.edges[e].detections.begin(), graph.edges[e].detections.end());
        }
        node.riskScore = 0;
        for (const auto& [id, score] : detections)
            node.riskScore += score;
        for (auto& associated : node.associatedNodes)
        {
            // An absorbed neighbour shows the scores of the computer that now stands for it.
            associated.highestSeverityScore = node.highestSeverityScore;
            associated.riskScore = node.riskScore;
        }
    }

    eraseIndices(graph.edges, std::move(edgesToRemove));
    eraseIndices(graph.nodes, std::move(nodesToRemove));
}

std::array<std::uint8_t, 20> computeIncidentGraphHash(const da::IncidentGraph& graph)
{
    utils::JsonSerializer serializer(false, std::string());
    serializeIncidentGraph(serializer, graph);
    std::string text = serializer.takeText();
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kBlanks);
    // White space around the JSON does not affect the hash. For "\n{}\n" first is 1 and the last
    // match is 2, so 2 - 1 + 1 = 2 characters remain; text of blanks alone is hashed as empty.
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    utils::Sha1Digest digest{};
    utils::computeSha1(digest, text.data(), text.size());
    return digest;
}

std::optional<std::string> incidentGraphHashText(const std::array<std::uint8_t, 20>& digest)
{
    if (std::all_of(digest.begin(), digest.end(), [](std::uint8_t byte) { return byte == 0; }))
        return std::nullopt;
    return utils::toHexString(digest.data(), digest.size(), false);
}

}  // namespace web
