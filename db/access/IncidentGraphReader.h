#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

#include "db/access/IncidentGraph.h"

namespace dbc
{
class ResultSet;
}  // namespace dbc

namespace da
{

// Reads rows of the incident graph's eleven columns (source and target id, type, label and origin flag,
// the edge's detections text, its highest severity and its risk score) into a graph: each object becomes one
// node at its first row, a row with both ends becomes an edge. Rows of several queries may be read into
// one graph; the graph is taken when all are read.
class IncidentGraphReader
{
public:
    void read(dbc::ResultSet& rows);
    IncidentGraph take() { return std::move(m_graph); }

private:
    std::optional<IncidentGraphObject> node(dbc::ResultSet& rows, std::uint32_t idColumn, std::uint32_t typeColumn,
                                            std::uint32_t labelColumn, std::uint32_t originColumn);

    IncidentGraph m_graph;
    std::map<std::tuple<std::int64_t, ah::DatabaseObjectType>, bool> m_known;
};

}  // namespace da
