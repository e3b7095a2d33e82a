// The resolve-exclusions task's cache of detections to re-evaluate, kept per task in the database, and the
// marking of the detections that a task resolved.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/BackgroundTasksDataAccess.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

// Expands each target into its subtree and stores the matching detections with one statement, so
// the database does the selecting and no detection passes through the server. The id list goes
// into the statement text because its length varies, while the task, flag and rule are bound as
// parameters. Rows written here are read back by fetchRuleDetectionsToReevaluate under the same
// task id.
void BackgroundTasksDataAccess::cacheRuleDetectionsToReevaluate(
    std::int32_t taskId, bool ruleFlag, std::int32_t ruleId,
    const std::vector<std::shared_ptr<groups::INode>>& targetGroups)
{
    // The targets and everything under them, each once; computers and groups share one id space.
    std::set<std::int32_t> nodeIds;
    // Overlapping targets are harmless to the list: a group 5 holding computer 8, given together
    // with 8 itself, yields the set {5, 8} and the text "5,8".
    for (const auto& target : targetGroups)
        for (const groups::INodePtr& member : groups::collectSubtree(target, true))
            nodeIds.insert(member->getId());
    // With no targets the list would be formatted empty, so the method ends before any statement
    // is built.
    if (nodeIds.empty())
        return;
    // Node ids are integers of the server's own tree, never text from outside.
    const dbc::SqlRequest request =
        statements().formatStatement(dbc::sqlStatement<"INSERT_RESOLVE_EXCLUSIONS_TASK_TEMP_ALARMS">(),
                                     dbc::SqlFragment(fmt::format("{}", fmt::join(nodeIds, ","))));
    // The request is built once outside the lambda, and each attempt only prepares and binds it
    // again.
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(request);
        prepared->setInt32(0, taskId);
        prepared->setBool(1, ruleFlag);
        // The same rule id fills two placeholders, so both must be bound if the statement changes.
        prepared->setInt32(2, ruleId);
        prepared->setInt32(3, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

// Groups the task's cached rows by rule id. Rows for rule 7 with alarms 100 and 101 and for rule 9
// with alarm 102 become {7: [100, 101], 9: [102]}. The map is local to the attempt, so a retry
// cannot list an alarm twice.
std::map<std::int32_t, da::ReevaluatedRuleInfo>
BackgroundTasksDataAccess::fetchRuleDetectionsToReevaluate(std::int32_t taskId, std::int32_t fromRuleId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RESOLVE_EXCLUSIONS_TASK_TEMP_ALARMS">()));
        prepared->setInt32(0, taskId);
        prepared->setInt32(1, fromRuleId);
        auto rows = prepared->executeQuery();
        std::map<std::int32_t, da::ReevaluatedRuleInfo> read;
        while (rows && rows->next())
        {
            da::ReevaluatedRuleInfo& entry = read[rows->getInt32(0)];
            // Each row of a rule overwrites the flag, so the entry keeps that of the last row
            // read.
            entry.ruleFlag = rows->getBool(1);
            entry.alarmIds.push_back(rows->getInt32(2));
        }
        return read;
    });
}

void BackgroundTasksDataAccess::cleanRuleDetectionsCache(std::int32_t taskId)
{
    // The number of affected rows is not checked: a task with nothing cached is no error.
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"CLEAN_RESOLVE_EXCLUSIONS_TASK_TEMP_ALARMS">()));
        prepared->setInt32(0, taskId);
        prepared->executeUpdate();
        return true;
    });
}

std::optional<std::int32_t> BackgroundTasksDataAccess::getResolveExclusionsTaskByExclusionId(std::int32_t exclusionId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RESOLVE_EXCLUSIONS_TASK_BY_EXCLUSION_ID">()));
        prepared->setInt32(0, exclusionId);
        auto rows = prepared->executeQuery();
        // No row means no task for this exclusion; of several rows only the first counts.
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

void BackgroundTasksDataAccess::setResolveTaskIdForAlarms(std::int32_t taskId,
                                                          const std::vector<std::int32_t>& alarmIds)
{
    // An empty list would leave the formatted statement without ids, so nothing is sent.
    if (alarmIds.empty())
        return;
    // Alarm ids are integers the server read itself.
    const dbc::SqlRequest request =
        statements().formatStatement(dbc::sqlStatement<"SET_RESOLVE_TASK_ID_FOR_ALARMS">(),
                                     dbc::SqlFragment(fmt::format("{}", fmt::join(alarmIds, ","))));
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(request);
        prepared->setInt32(0, taskId);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da
