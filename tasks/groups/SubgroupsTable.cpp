#include "tasks/groups/SubgroupsTable.h"

#include <cstdint>

#include "events/sql/TempTableHandler.h"
#include "events/stored/IdTempTable.h"
#include "tasks/groups/GroupsTree.h"

namespace groups
{

namespace
{

constexpr const char* kTableName = "subgroups";
constexpr const char* kColumns = "groupId INT PRIMARY KEY";

}  // namespace

SubgroupsTableGuard runWithSubgroupsOf(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                       const INodePtr& node, IReporting& reporting)
{
    std::vector<int> ids;
    for (const INodePtr& member : collectSubtree(node, true))
        ids.push_back(member->getId());
    return createSubgroupsTable(connection, statements, ids, reporting);
}

SubgroupsTableGuard runWithSubgroupsOfList(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                           const std::vector<INodePtr>& nodes, IReporting& reporting)
{
    std::vector<int> ids;
    ids.reserve(nodes.size());
    for (const INodePtr& node : nodes)
        ids.push_back(node->getId());
    return createSubgroupsTable(connection, statements, ids, reporting);
}

SubgroupsTableGuard createSubgroupsTable(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                         const std::vector<int>& ids, IReporting& reporting)
{
    return da::fillIdTempTable(reporting, connection, statements, kTableName, kColumns,
                               std::vector<std::int64_t>(ids.begin(), ids.end()));
}

}  // namespace groups
