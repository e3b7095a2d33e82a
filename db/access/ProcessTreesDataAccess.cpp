// Process trees of the console and the public API: one node with its children and detections, and the
// map of ancestors and descendants around a process with the detections of each.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AlarmRecordReader.h"
#include "db/access/ProcessTree.h"
#include "db/access/ProcessTreesDataAccess.h"
#include "db/access/ProcessUuid.h"
#include "db/access/ProcessesDataAccess.h"
#include "db/access/ResultSetReaders.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// The column numbers follow GET_PROCESS_TREE_CHILD_INFO. The module hashes start at column 5 and
// the next field is read from 7, so a change to the selected columns must be matched here.
da::ProcessTreeNode readTreeChildRow(dbc::ResultSet& rows)
{
    da::ProcessTreeNode child;
    child.id = rows.getInt64(0);
    child.pid = rows.getInt32(1);
    child.name = rows.getString(2);
    child.status = rows.getInt32(3);
    child.terminated = rows.getInt64(4) != 0;
    child.moduleHashes = da::readModuleHashColumns(rows, 5);
    child.subprocessesCount = rows.getUInt64(7);
    child.integrityLevel = da::getOptionalUInt32(rows, 8);
    return child;
}

da::ProcessTreeAlarm readTreeAlarmRow(dbc::ResultSet& rows)
{
    da::ProcessTreeAlarm alarm;
    alarm.id = rows.getInt32(0);
    // A NULL leaves the UUID all zero, as the struct initialises it.
    if (!rows.isNull(1))
        rows.getBytes(1, alarm.uuid.data, alarm.uuid.size());
    alarm.userType = rows.getInt32(2);
    alarm.threatType = rows.getInt32(3);
    alarm.severityScore = rows.getInt32(4);
    // Severity is derived from the score and not read from a column, so the two cannot disagree.
    alarm.severity = da::scoreToSeverity(alarm.severityScore);
    alarm.ruleFamilyName = rows.getString(5);
    alarm.threatName = rows.getString(6);
    alarm.blockedUrl = rows.getString(7);
    alarm.description = rows.getString(8);
    return alarm;
}

// Which detections a tree shows: never the silent ones; only the global ones unless all are asked for.
std::string treeAlarmFilter(const char* prefix, bool allAlarms)
{
    // The text begins with AND, so it has to follow a condition in the statement. With the prefix
    // "a." and allAlarms false it reads " AND a.is_global = 1 AND a.is_silent = 0"; the count
    // passes an empty prefix.
    std::string filter;
    if (!allAlarms)
        filter += std::string(" AND ") + prefix + "is_global = 1";
    filter += std::string(" AND ") + prefix + "is_silent = 0";
    return filter;
}

// The process's detections in event order, at most `limit` of them when one is given.
std::vector<da::ProcessTreeAlarm> readProcessTreeAlarms(dbc::Connection& connection,
                                                        const dbc::ISqlStatementsHandler& statements,
                                                        bool rulesMigrated, int languageId, std::int64_t processId,
                                                        bool allAlarms, std::optional<int> limit)
{
    std::string filter = treeAlarmFilter("a.", allAlarms);
    // The order comes with the limit, so the rows kept are those with the lowest event_id, and id
    // settles ties.
    if (limit)
        filter +=
            " ORDER BY a.event_id, a.id " + statements.formatStatement(dbc::sqlStatement<"LIMIT">(), 0, *limit).text;
    auto prepared = connection.prepareCachedStatement(
        statements.formatStatement(dbc::sqlStatement<"GET_PROCESS_TREE_ALARM_INFO">(), dbc::SqlFragment(filter)));
    prepared->setBool(0, rulesMigrated);
    prepared->setInt32(1, languageId);
    prepared->setInt64(2, processId);
    auto rows = prepared->executeQuery();
    std::vector<da::ProcessTreeAlarm> alarms;
    while (rows && rows->next())
        alarms.push_back(readTreeAlarmRow(*rows));
    return alarms;
}

// Counts with the same filter as readProcessTreeAlarms but without a limit, so the number can be
// larger than the list it accompanies.
std::uint64_t countProcessTreeAlarms(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                     std::int64_t processId, bool allAlarms)
{
    auto prepared = connection.prepareCachedStatement(statements.formatStatement(
        dbc::sqlStatement<"GET_PROCESS_TREE_ALARM_COUNT">(), dbc::SqlFragment(treeAlarmFilter("", allAlarms))));
    prepared->setInt64(0, processId);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return 0;
    const std::int64_t count = rows->getInt64(0);
    // A negative count would turn into a huge number in the unsigned cast, so it becomes 0.
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

}  // namespace

// Reads the process first and returns nothing if it is not found. Children and detections are then
// read on the same connection, each up to its own limit. The detections are counted even when
// alarmLimit is 0, so the total is still known.
std::optional<da::ProcessTreeNodeInfo>
ProcessTreesDataAccess::getProcessTreeNodeInfo(std::int64_t processId, bool allAlarms, int childLimit, int alarmLimit)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ProcessTreeNodeInfo> {
        // The process alone: the walk up with no level above it reads exactly its own row.
        da::ProcessTreeNodes own;
        ProcessesDataAccess(sharedCore()).collectProcessAncestors(*connection, own, processId, 0);
        const auto found = own.nodes.find(processId);
        if (found == own.nodes.end())
            return std::nullopt;
        // Moves the node out of the local map, which is not used again.
        std::optional<da::ProcessTreeNodeInfo> info = std::move(found->second);

        // A limit below zero is no SQL; it asks for nothing.
        if (childLimit > 0)
        {
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_PROCESS_TREE_CHILD_INFO">()));
            prepared->setInt64(0, info->node.id);
            prepared->setInt32(1, childLimit);
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
                info->children.push_back(readTreeChildRow(*rows));
        }
        if (alarmLimit > 0)
            info->alarms = readProcessTreeAlarms(*connection, statements(), rulesMigrated(), languageId(),
                                                 info->node.id, allAlarms, alarmLimit);
        info->alarmsCount = countProcessTreeAlarms(*connection, statements(), info->node.id, allAlarms);
        return info;
    });
}

// Collects ancestors and descendants into one node map, adds the detections of each node, and
// links children to parents last. The fixed false below means that only global detections that are
// not silent are counted and listed.
da::ProcessTreeNodes ProcessTreesDataAccess::getProcessTreeNodes(std::int64_t processId, int ancestorLevels,
                                                                 int descendantLevels, int alarmLimit,
                                                                 std::optional<int> childrenPerLevel)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        da::ProcessTreeNodes tree;
        ProcessesDataAccess walk(sharedCore());
        walk.collectProcessAncestors(*connection, tree, processId, ancestorLevels);
        walk.collectProcessDescendants(*connection, tree, processId, descendantLevels, std::nullopt, childrenPerLevel);
        for (auto& [id, node] : tree.nodes)
        {
            node.alarmsCount = countProcessTreeAlarms(*connection, statements(), id, false);
            // The count comes first and spares the second query for a process without detections.
            if (alarmLimit > 0 && node.alarmsCount != 0)
                node.alarms = readProcessTreeAlarms(*connection, statements(), rulesMigrated(), languageId(), id, false,
                                                    alarmLimit);
        }
        // Runs after both walks, since a parent is linked only when it is itself in the map. A
        // parent id of 0, -1 or the node's own id gives no link. If 7 has parent 3, 3 has parent
        // 1, and only 7 and 3 were collected, the index holds 3 with child 7 and nothing for 1.
        // Children come in the map's unspecified order.
        for (const auto& [id, node] : tree.nodes)
            if (node.parentId != 0 && node.parentId != -1 && node.parentId != id &&
                tree.nodes.count(node.parentId) != 0)
                tree.childrenIndex[node.parentId].push_back(id);
        return tree;
    });
}

}  // namespace da
