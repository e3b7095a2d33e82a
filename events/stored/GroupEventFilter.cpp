/*
 * Limits a read of stored events to one computer or to the members of a group's subtree. A single
 * computer becomes a bound condition on events.client, while a group has its members' ids written
 * to a temporary table that the query is joined to.
 */
#include "events/stored/GroupEventFilter.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/PreparedStatement.h"
#include "events/sql/TempTableHandler.h"
#include "events/stored/EventFilterBuilder.h"
#include "events/stored/IdTempTable.h"

namespace da
{

namespace
{
// A table of its own, so that a read never meets the ids another group-scoped statement of the same
// connection put into the shared subgroups table.
constexpr const char* kSubgroupsTable = "event_filter_subgroups";
constexpr const char* kSubgroupsColumns = "groupId INT PRIMARY KEY";
}  // namespace

GroupEventFilter::GroupEventFilter(groups::INodePtr node)
    : EventFilter(event_filter_kind::kGroup), m_node(std::move(node))
{
}

void GroupEventFilter::apply(EventFilterBuilder& builder) const
{
    // Without a node no condition is added, so this filter leaves the read unrestricted.
    if (!m_node)
        return;
    if (!m_node->isGroup())
    {
        const std::int64_t id = m_node->getId();
        builder.addCondition("events.client = ?", [id](dbc::PreparedStatement& statement, std::uint32_t& position) {
            statement.setInt64(position++, id);
        });
        return;
    }
    // The ids go into a primary key column, so each member may appear only once.
    std::vector<std::int64_t> ids;
    for (const groups::INodePtr& member : groups::collectSubtree(m_node, true))
        ids.push_back(member->getId());
    auto table = fillIdTempTable(builder.reporting(), builder.connection(), builder.statements(), kSubgroupsTable,
                                 kSubgroupsColumns, ids);
    // Read before the handler is moved into the builder, after which table is null.
    const std::string name = table->tableName();
    builder.addJoin(name, fmt::format("INNER JOIN {0} ON {0}.groupId = events.client", name));
    builder.keepTable(std::move(table));
}

}  // namespace da
