/*
 * Checks how a merge folds a neighbour of type 9 into its computer (type 3), and how a graph
 * becomes JSON text and a 20-byte digest. The builders make objects, nodes and edges, with edge
 * scores worked out from the detections. The merge tests hand over a graph that is changed in
 * place, then read back its edges, node scores and associated nodes. The last test runs no merge,
 * so the scores it writes out are set by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "common/serialization/JsonSerializer.h"
#include "db/access/IncidentGraph.h"
#include "web/serialization/IncidentGraphWriter.h"
#include "web/util/IncidentGraphMerge.h"

namespace
{

// The flag has three states: unset, false and true. It is part of an object's identity, so (100,
// 9) and (100, 9, true) are two different nodes.
da::IncidentGraphObject object(std::int64_t id, int type, std::optional<bool> isGroup = std::nullopt)
{
    return {id, static_cast<ah::DatabaseObjectType>(type), isGroup};
}

da::IncidentGraphNode node(const da::IncidentGraphObject& o, std::uint64_t highest = 0, std::string label = {})
{
    da::IncidentGraphNode n;
    n.object = o;
    n.highestSeverityScore = highest;
    n.riskScore = 999;  // always recomputed
    n.label = label.empty() ? std::to_string(o.id) : std::move(label);
    return n;
}

da::IncidentEdge edge(const da::IncidentGraphObject& a, const da::IncidentGraphObject& b,
                      std::vector<da::IncidentEdgeDetection> detections)
{
    da::IncidentEdge e{a, b, 0, 0, std::move(detections)};
    // The loop reads e.detections because the parameter has already been moved from. {{2, 30}, {3,
    // 20}} gives a highest score of 30 and a risk of 50; no detections leave both at zero.
    for (const auto& [id, score] : e.detections)
    {
        e.highestSeverityScore = std::max(e.highestSeverityScore, score);
        e.riskScore += score;
    }
    return e;
}

const auto computer = object(1, 3);
const auto user = object(100, 9);
const auto process = object(50, 4);
const auto module = object(60, 0);

TEST(IncidentGraphMergeTest, AComputerAbsorbsItsOwnNeighbour)
{
    da::IncidentGraph graph;
    graph.nodes = {node(computer, 5), node(user), node(process), node(module)};
    // Detection 2 lies on two edges that become one when the user is absorbed, so a plain sum
    // would count its 30 twice.
    graph.edges = {edge(computer, user, {{1, 10}}), edge(user, process, {{2, 30}, {3, 20}}),
                   edge(process, computer, {{2, 30}, {4, 40}}), edge(user, module, {{5, 70}})};
    web::mergeIncidentGraph(graph);

    // The edge between the computer and the absorbed node goes; the two edges to the process become one
    // holding the distinct detections of both; the edge to the module now starts at the computer.
    ASSERT_EQ(graph.edges.size(), 2u);
    // The joined edge keeps the direction process to computer and lists that edge's own detections
    // first, then the 3 from the other. The highest is max(30, 40, 20) = 40 and the risk 30 + 40 +
    // 20 = 90.
    EXPECT_EQ(graph.edges[0], (da::IncidentEdge{process, computer, 40, 90, {{2, 30}, {4, 40}, {3, 20}}}));
    EXPECT_EQ(graph.edges[1], (da::IncidentEdge{computer, module, 70, 70, {{5, 70}}}));

    ASSERT_EQ(graph.nodes.size(), 3u);
    const auto& merged = graph.nodes[0];
    EXPECT_EQ(merged.object, computer);
    EXPECT_EQ(merged.highestSeverityScore, 70u);
    // Detection 1 still counts although its edge is gone, and detection 2 counts once, which makes
    // 170.
    EXPECT_EQ(merged.riskScore, 10u + 30 + 40 + 20 + 70);
    ASSERT_EQ(merged.associatedNodes.size(), 1u);
    EXPECT_EQ(merged.associatedNodes[0].object, user);
    // The absorbed node ends up with the scores of the merged one, 170 and 70.
    EXPECT_EQ(merged.associatedNodes[0].riskScore, merged.riskScore);
    EXPECT_EQ(merged.associatedNodes[0].highestSeverityScore, 70u);
    EXPECT_EQ(graph.nodes[1].object, process);
    EXPECT_EQ(graph.nodes[1].riskScore, 90u);
    EXPECT_EQ(graph.nodes[1].highestSeverityScore, 40u);
    EXPECT_EQ(graph.nodes[2].object, module);
    EXPECT_EQ(graph.nodes[2].riskScore, 70u);
}

TEST(IncidentGraphMergeTest, SharedOrDoubledNeighboursStay)
{
    const auto otherComputer = object(2, 3);
    const auto secondUser = object(101, 9);
    const auto groupUser = object(100, 9, true);  // another object: the group flag differs

    // Two computers share one neighbour of type 9; one computer has two such neighbours.
    da::IncidentGraph graph;
    graph.nodes = {node(computer), node(otherComputer), node(user), node(secondUser), node(groupUser, 80)};
    // The first user touches both computers, and the second computer touches three nodes of type
    // 9, so neither computer has a single such neighbour to itself.
    graph.edges = {edge(computer, user, {{1, 10}}), edge(otherComputer, user, {{2, 20}}),
                   edge(otherComputer, secondUser, {{3, 30}}), edge(otherComputer, groupUser, {{3, 30}, {4, 5}})};
    const auto edgesBefore = graph.edges;
    web::mergeIncidentGraph(graph);
    EXPECT_EQ(graph.edges, edgesBefore);
    ASSERT_EQ(graph.nodes.size(), 5u);
    for (const auto& n : graph.nodes)
        EXPECT_TRUE(n.associatedNodes.empty()) << n.object.id;
    // Scores still follow the edges: the distinct detections of the node's edges, the own highest kept.
    EXPECT_EQ(graph.nodes[1].riskScore, 20u + 30 + 5);
    EXPECT_EQ(graph.nodes[1].highestSeverityScore, 30u);
    // The node's edge reaches only 30, so the 80 it came with stays. Its risk is not kept but
    // replaced by 30 + 5 = 35.
    EXPECT_EQ(graph.nodes[4].highestSeverityScore, 80u);
    EXPECT_EQ(graph.nodes[4].riskScore, 35u);

    // Without computers only the node scores change.
    da::IncidentGraph plain;
    plain.nodes = {node(process), node(module), node(user)};
    plain.edges = {edge(process, module, {{7, 15}}), edge(user, module, {{8, 25}})};
    web::mergeIncidentGraph(plain);
    ASSERT_EQ(plain.nodes.size(), 3u);
    EXPECT_EQ(plain.nodes[0].riskScore, 15u);
    // The module is the target of both edges and gets 15 + 25 = 40; the sources are scored by the
    // same rule.
    EXPECT_EQ(plain.nodes[1].riskScore, 40u);
    EXPECT_EQ(plain.nodes[1].highestSeverityScore, 25u);
    EXPECT_EQ(plain.nodes[2].riskScore, 25u);
    EXPECT_EQ(plain.edges.size(), 2u);
}

TEST(IncidentGraphMergeTest, GraphTextAndHash)
{
    da::IncidentGraph graph;
    graph.nodes = {node(object(1, 3, false), 40, "pc \"one\"")};
    graph.nodes[0].riskScore = 7;
    graph.nodes[0].sourceNode = true;
    graph.nodes[0].associatedNodes = {node(object(9, 9), 40, "u")};
    graph.nodes[0].associatedNodes[0].riskScore = 7;
    // An edge without detections must still be written, with zero scores and an empty array.
    graph.edges = {edge(object(1, 3, false), object(5, 4), {}), edge(object(1, 3, false), object(6, 0), {{3, 40}})};

    utils::JsonSerializer compact(true);
    web::serializeIncidentGraph(compact, graph);
    EXPECT_EQ(compact.takeText(),
              R"({"nodes": [{"object": {"id": 1,"type": 3,"isGroup": false},"riskScore": 7,)"
              R"("highestSeverityScore": 40,"label": "pc \"one\"","sourceNode": true,"associatedNodes": )"
              R"([{"object": {"id": 9,"type": 9,"isGroup": null},"riskScore": 7,"highestSeverityScore": 40,)"
              R"("label": "u","sourceNode": false,"associatedNodes": []}]}],"edges": [)"
              R"({"source": {"id": 1,"type": 3,"isGroup": false},"target": {"id": 5,"type": 4,"isGroup": null},)"
              R"("highestSeverityScore": 0,"riskScore": 0,"detections": []},)"
              R"({"source": {"id": 1,"type": 3,"isGroup": false},"target": {"id": 6,"type": 0,"isGroup": null},)"
              R"("highestSeverityScore": 40,"riskScore": 40,"detections": [{"id": 3,"severityScore": 40}]}]})");

    const auto copy = graph;
    EXPECT_EQ(web::computeIncidentGraphHash(graph), web::computeIncidentGraphHash(copy));
    auto relabelled = graph;
    // The change sits in a nested node, so the digest has to cover associated nodes too.
    relabelled.nodes[0].associatedNodes[0].label = "v";
    EXPECT_NE(web::computeIncidentGraphHash(relabelled), web::computeIncidentGraphHash(graph));
    auto reordered = graph;
    // The digest depends on the order of the edges, so equal content in another order counts as a
    // different graph.
    std::swap(reordered.edges[0], reordered.edges[1]);
    EXPECT_NE(web::computeIncidentGraphHash(reordered), web::computeIncidentGraphHash(graph));
    // The empty graph is written {CR LF "nodes": [], CR LF "edges": [] CR LF}; sha1sum gives its digest.
    const auto empty = web::computeIncidentGraphHash(da::IncidentGraph{});
    std::string hex;
    for (std::uint8_t byte : empty)
        hex += fmt::format("{:02x}", byte);
    EXPECT_EQ(hex, "c2bc6d227ebba65dc611f59defc563f47dbc1578");
    // The console keeps every one of the 40 digits, upper case; a zero digest is no hash at all.
    EXPECT_EQ(web::incidentGraphHashText(empty), "C2BC6D227EBBA65DC611F59DEFC563F47DBC1578");
    std::array<std::uint8_t, 20> leadingZeros{};
    leadingZeros[19] = 0x0A;
    EXPECT_EQ(web::incidentGraphHashText(leadingZeros), "000000000000000000000000000000000000000A");
    EXPECT_EQ(web::incidentGraphHashText(std::array<std::uint8_t, 20>{}), std::nullopt);
}

}  // namespace
