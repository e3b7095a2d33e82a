#include "tasks/groups/SubgroupsTable.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/sql/TempTableHandler.h"
#include "tasks/groups/GroupsTree.h"

namespace groups
{

namespace
{

constexpr const char* kTableName = "subgroups";
constexpr const char* kColumns = "groupId INT PRIMARY KEY";
constexpr std::size_t kIdsPerInsert = 1000;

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
    SubgroupsTableGuard guard =
        sql_common::createTempTable(reporting, kColumns, statements, kTableName, connection, true);
    auto statement = connection.createStatement();
    const dbc::SqlRequest insert = statements.formatInsertValues(dbc::SqlIdentifier(guard->tableName()));
    for (std::size_t start = 0; start < ids.size(); start += kIdsPerInsert)
    {
        const std::size_t end = std::min(ids.size(), start + kIdsPerInsert);
        std::string values;
        for (std::size_t i = start; i < end; ++i)
        {
            if (i != start)
                values += ',';
            values += fmt::format("({})", ids[i]);
        }
        statement->executeUpdate(dbc::SqlRequest(insert.statementId, fmt::format(fmt::runtime(insert.text), values)));
    }
    return guard;
}

}  // namespace groups
