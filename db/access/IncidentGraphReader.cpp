/*
 * Turns joined rows into graph nodes and edges. For each row, read asks node for both ends, which
 * lists an object not met before; m_known remembers the listed ones across calls to read.
 */
#include "db/access/IncidentGraphReader.h"

#include <string>
#include <utility>

#include "db/ResultSet.h"
#include "db/access/IncidentEdgeDetectionsText.h"

namespace da
{

void IncidentGraphReader::read(dbc::ResultSet& rows)
{
    while (rows.next())
    {
        // The source is in columns 0, 2, 4 and 9, the target in 1, 3, 5 and 10. Both are read
        // before the test, so a row with one end still adds its node.
        const auto source = node(rows, 0, 2, 4, 9);
        const auto target = node(rows, 1, 3, 5, 10);
        if (source && target)
            m_graph.edges.push_back({*source, *target, rows.getUInt64(7), rows.getUInt64(8),
                                     parseIncidentEdgeDetections(rows.isNull(6) ? std::string() : rows.getString(6))});
    }
}

std::optional<IncidentGraphObject> IncidentGraphReader::node(dbc::ResultSet& rows, std::uint32_t idColumn,
                                                             std::uint32_t typeColumn, std::uint32_t labelColumn,
                                                             std::uint32_t originColumn)
{
    if (rows.isNull(idColumn))
        return std::nullopt;
    IncidentGraphObject object{rows.getInt64(idColumn), static_cast<ah::DatabaseObjectType>(rows.getUInt32(typeColumn)),
                               std::nullopt};
    // A node is listed once, at its first row.
    if (m_known.emplace(std::make_tuple(object.id, object.type), true).second)
        m_graph.nodes.push_back({object,
                                 0,
                                 0,
                                 rows.isNull(labelColumn) ? "" : rows.getString(labelColumn),
                                 rows.getBool(originColumn),
                                 {}});
    // Returned for a known object too, since its further edges need it.
    return object;
}

}  // namespace da
