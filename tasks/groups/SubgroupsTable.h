#pragma once

#include <memory>
#include <vector>

#include "db/groups/INode.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace sql_common
{
class TempTableHandler;
}

namespace groups
{

// The connection's temporary table "subgroups" (one column, groupId) that group-scoped statements join.
// Each function fills it and returns its guard: the caller runs its statements on the same connection
// while it holds the guard, and the table is empty again once the guard is gone. Database errors reach
// the caller.
using SubgroupsTableGuard = std::unique_ptr<sql_common::TempTableHandler>;

// The node's id and the ids of its whole subtree, in pre-order.
SubgroupsTableGuard runWithSubgroupsOf(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                       const INodePtr& node, IReporting& reporting);

// The nodes' own ids, in order; their subtrees are not added.
SubgroupsTableGuard runWithSubgroupsOfList(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                           const std::vector<INodePtr>& nodes, IReporting& reporting);

// The ids, in order, at most 1000 to an insert. The ids must be distinct (the column is the key).
SubgroupsTableGuard createSubgroupsTable(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                         const std::vector<int>& ids, IReporting& reporting);

}  // namespace groups
