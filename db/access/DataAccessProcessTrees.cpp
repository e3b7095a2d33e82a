// Process trees: a process with its parent's id, the walks up and down the tree around a process for the
// cloud incident service, and the chain of ancestors and the children a detection's telemetry sends.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/config/ConfigurationManager.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IncidentStatementHelpers.h"
#include "db/access/ProcessTree.h"
#include "db/access/ProcessUuid.h"
#include "db/access/ProcessesDataAccess.h"
#include "db/access/ResultSetReaders.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// The same setting bounds the parser's process depth; a stored chain is never deeper than it accepts.
constexpr const char* kDepthSection = "Common";
// A configured value of zero or less counts as unset; maxProcessDepth() then falls back to the
// default below.
constexpr const char* kDepthName = "MaxProcessDepth";
constexpr int kDefaultMaxProcessDepth = 2000;

// Turns one row of the tree queries into a node. The ancestor and the child query share this
// reader, so both must return the same columns in the same order.
da::ProcessTreeNodeInfo readProcessTreeNode(dbc::ResultSet& rows)
{
    da::ProcessTreeNodeInfo info;
    info.node.id = rows.getInt64(0);
    info.node.pid = rows.getInt32(1);
    const auto start = da::fromUtcTm(rows.getDateTime(2));
    // A start time that cannot be converted becomes 0, and that 0 also goes into the UUID call
    // below.
    info.startTime = start ? start->time_since_epoch().count() : 0;
    info.node.name = rows.getString(3);
    info.parentId = rows.getInt64(4);
    // A null column is replaced by all ones, which keeps it distinct from a stored 0.
    const std::uint32_t discriminator = rows.isNull(5) ? 0xFFFFFFFFu : rows.getUInt32(5);
    info.depth = rows.getInt32(6);
    info.node.status = rows.getInt32(7);
    info.node.terminated = rows.getInt64(8) != 0;
    info.node.moduleHashes = da::readModuleHashColumns(rows, 9);
    info.node.subprocessesCount = rows.getUInt64(11);
    info.node.integrityLevel = da::getOptionalUInt32(rows, 12);
    // Must come last: it takes the start time, the SHA-1 and the pid that the lines above have
    // filled in.
    info.uuid = da::readUuidOrMakeAlarmUuid(rows, 13, info.startTime, info.node.moduleHashes.sha1, discriminator,
                                            static_cast<std::uint32_t>(info.node.pid));
    return info;
}

// The parameter first is the column where the process fields begin: 0 for the children query, 1
// for the ancestor query, whose column 0 holds the parent id. The hashes take the first two
// columns, so the path is read from first + 2.
da::DetectionProcessTelemetryInfo readTelemetryProcess(dbc::ResultSet& rows, std::uint32_t first)
{
    da::DetectionProcessTelemetryInfo info;
    info.moduleHashes = da::readModuleHashColumns(rows, first);
    info.path = rows.getString(first + 2);
    info.cmdLineHash = rows.getInt32(first + 3);
    info.cmdLine = rows.getString(first + 4);
    return info;
}

}  // namespace

// Always returns a positive bound, also without a configuration object, so the walks that use it
// can rely on at least one step.
int ProcessesDataAccess::maxProcessDepth() const
{
    const int depth = configuration() ? configuration()->getInt(kDepthSection, kDepthName, kDefaultMaxProcessDepth)
                                      : kDefaultMaxProcessDepth;
    return depth > 0 ? depth : kDefaultMaxProcessDepth;
}

// Reads a single node without walking the tree. Start time, depth and UUID are not part of this
// result; an id without a row gives nothing.
std::optional<da::ProcessTreeParentInfo> ProcessesDataAccess::getProcessTreeParentInfo(std::int64_t processId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ProcessTreeParentInfo> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_TREE_PARENT_INFO">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::ProcessTreeParentInfo info;
        info.node.id = rows->getInt64(0);
        info.node.pid = rows->getInt32(1);
        info.node.name = rows->getString(2);
        info.parentId = rows->getInt64(3);
        info.node.status = rows->getInt32(4);
        info.node.terminated = rows->getInt64(5) != 0;
        info.node.moduleHashes = da::readModuleHashColumns(*rows, 6);
        info.node.subprocessesCount = rows->getUInt64(8);
        info.node.integrityLevel = da::getOptionalUInt32(*rows, 9);
        return info;
    });
}

// Walks up one row at a time, beginning with the process itself at step 0. For a chain 30, 20, 10
// and levels 1 it stores 30 and 20; levels 0 stores just 30. A missing row ends the walk and keeps
// what was found so far.
void ProcessesDataAccess::collectProcessAncestors(dbc::Connection& connection, da::ProcessTreeNodes& tree,
                                                  std::int64_t processId, int levels)
{
    // Parent ids come from agents; a chain that leads back into itself must end, and no chain is longer
    // than the deepest the parser accepts.
    const int steps = std::min(levels, maxProcessDepth());
    auto prepared = connection.prepareCachedStatement(
        statements().getStatement(dbc::sqlStatement<"GET_PROCESS_TREE_NODE_PARENT_INFO">()));
    std::unordered_set<std::int64_t> visited;
    std::int64_t current = processId;
    // The ids 0 and -1 stand for no parent. The insert comes last in the condition, so it runs
    // only for an id about to be queried, and it fails for one already visited.
    for (int step = 0; step <= steps && current != 0 && current != -1 && visited.insert(current).second; ++step)
    {
        prepared->setInt64(0, current);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            break;
        auto node = readProcessTreeNode(*rows);
        // The parent id has to be copied before the node is moved into the tree.
        current = node.parentId;
        tree.nodes.try_emplace(node.node.id, std::move(node));
    }
}

// Walks down breadth first with one query per level, all parents of a level in one list. The
// starting process is not added by itself; it appears only if a stored parent link leads back to
// it. An absent limit means no bound of that kind.
void ProcessesDataAccess::collectProcessDescendants(dbc::Connection& connection, da::ProcessTreeNodes& tree,
                                                    std::int64_t processId, int levels, std::optional<int> totalLimit,
                                                    std::optional<int> perLevelLimit)
{
    // The query text changes with each level's id list and limit, so this uses a plain statement
    // and not a cached prepared one.
    auto statement = connection.createStatement();
    std::vector<std::int64_t> frontier{processId};
    // A child id met again (a cycle in stored parents) feeds no further level, so the walk cannot spin.
    std::unordered_set<std::int64_t> expanded{processId};
    std::int64_t found = 0;
    for (int level = 1; level <= levels && !frontier.empty(); ++level)
    {
        // Stops before a query whose remaining row limit would be zero.
        if (totalLimit && found >= *totalLimit)
            break;
        // The limit applies to the whole level, not to each parent. With a total of 10 and 4 per
        // level, full levels get limits of 4, 4 and 2, and then the walk stops.
        std::optional<std::int64_t> rowLimit;
        if (totalLimit)
            rowLimit =
                perLevelLimit ? std::min<std::int64_t>(*totalLimit - found, *perLevelLimit) : *totalLimit - found;
        else if (perLevelLimit)
            rowLimit = *perLevelLimit;
        // Sorting by process id makes the cut repeatable: with unchanged data, the same children
        // survive the limit.
        const std::string orderLimit =
            rowLimit ? " ORDER BY processes.processId " +
                           statements().formatStatement(dbc::sqlStatement<"LIMIT">(), 0, *rowLimit).text
                     : std::string();
        // The ids are 64-bit integers joined as text, so 5 and 9 become "5,9". The loop condition
        // keeps the list from being empty here.
        auto rows = statement->executeQuery(statements().formatStatement(
            dbc::sqlStatement<"GET_PROCESS_TREE_CHILD_NODES">(),
            dbc::SqlFragment(fmt::format("{}", fmt::join(frontier, ","))), dbc::SqlFragment(orderLimit)));
        frontier.clear();
        while (rows && rows->next())
        {
            auto node = readProcessTreeNode(*rows);
            const std::int64_t id = node.node.id;
            // Counts rows and not distinct ids, so a repeated id also uses up part of the total
            // limit.
            ++found;
            // An id already in the tree keeps its first record.
            tree.nodes.try_emplace(id, std::move(node));
            if (expanded.insert(id).second)
                frontier.push_back(id);
        }
    }
}

da::ProcessTreeNodes ProcessesDataAccess::getProcessTreeForKelvo(std::int64_t processId, int ancestorLevels,
                                                                 int descendantLevels, int maxDescendants)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        da::ProcessTreeNodes tree;
        // The ancestor walk also stores the process itself, which the descendant walk leaves out,
        // so it is needed even when no ancestor levels are asked for.
        collectProcessAncestors(*connection, tree, processId, ancestorLevels);
        collectProcessDescendants(*connection, tree, processId, descendantLevels, maxDescendants, std::nullopt);
        return tree;
    });
}

// Reads the children in one transaction and then the chain upwards, one retried query per process.
// The first entry in ancestors is the process itself, followed by its parent and so on.
std::optional<da::ProcessTelemetryTree> ProcessesDataAccess::getProcessTreeForTelemetry(std::int64_t processId)
{
    da::ProcessTelemetryTree tree;
    retrySqlTransaction([&](dbc::Connection* connection) {
        // The tree lives outside the lambda, so a repeated attempt must drop the children that an
        // earlier one collected.
        tree.children.clear();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_CHILDREN_FOR_TELEMETRY">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            tree.children.push_back(readTelemetryProcess(*rows, 0));
        return true;
    });

    // The same bound as the tree walks: a visited id or the deepest accepted chain ends the walk up.
    const int steps = maxProcessDepth();
    std::unordered_set<std::int64_t> visited;
    std::int64_t current = processId;
    for (int step = 0; step <= steps && current != 0 && current != -1 && visited.insert(current).second; ++step)
    {
        auto next = retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int64_t> {
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_PROCESS_FOR_TELEMETRY">()));
            prepared->setInt64(0, current);
            auto rows = prepared->executeQuery();
            if (!rows || !rows->next())
                return std::nullopt;
            const std::int64_t parentId = rows->getInt64(0);
            // Appending is the last use of the row: an attempt that fails while reading it leaves
            // no partial entry for the retry to duplicate.
            tree.ancestors.push_back(readTelemetryProcess(*rows, 1));
            return parentId;
        });
        // A parent that is no longer stored ends the chain, and the part collected so far is still
        // returned.
        if (!next)
            break;
        current = *next;
    }
    // Empty means that the process itself had no row, so the answer is nothing, whatever the
    // children query returned.
    if (tree.ancestors.empty())
        return std::nullopt;
    return tree;
}

}  // namespace da
