// Incident status changes and the diagnostic tasks of rules, as the periodic maintenance uses them.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DiagnosticTasksDataAccess.h"
#include "db/access/IncidentsDataAccess.h"
#include "db/access/RulesRevisionCounter.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace maintenance_store
{

// Reads the ids of incidents due for automatic closing and of diagnostic tasks due for purging,
// and applies changes to one incident or task per call. The getters return plain id lists, and the
// changing methods take a single id, so a caller works through a list one item at a time. Database
// work runs in lambdas handed to retry helpers; a lambda may run again after a failure, so it
// builds its result from scratch. The state shared between calls is the rules revision counter,
// which detaching a task from its rule advances.
constexpr std::int32_t kIncidentObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);
constexpr std::int32_t kStatusChanged = static_cast<std::int32_t>(ah::ActionHistoryOperation::StatusChanged);
constexpr std::int32_t kStatusOpen = 0;
constexpr std::int32_t kStatusInProgress = 1;

// Takes the larger of the stored revision and the last one handed out in this process, plus one.
// With 7 stored and 9 handed out last, the result is 10; with 12 stored it is 13. Calls in one
// process therefore get strictly rising numbers even before an earlier one has reached the
// database.
std::int32_t newRulesRevision(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    static std::mutex mutex;
    static std::int32_t last = 0;
    std::int32_t stored = 0;
    auto rows =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_CURRENT_RULES_REVISION">()))
            ->executeQuery();
    // A missing row or a null revision leaves 0, so the first number handed out is then 1.
    if (rows && rows->next() && !rows->isNull(0))
        stored = rows->getInt32(0);
    // The lock covers the update of the shared counter but not the query, so threads do not wait
    // for each other's database round trip.
    std::lock_guard lock(mutex);
    last = std::max(last, stored) + 1;
    return last;
}

}  // namespace maintenance_store

namespace da
{

std::vector<int> IncidentsDataAccess::getIncidentsToAutoClose()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> read;
        auto rows =
            connection
                ->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENTS_TO_AUTO_CLOSE">()))
                ->executeQuery();
        while (rows && rows->next())
            read.push_back(rows->getInt32(0));
        return read;
    });
}

bool IncidentsDataAccess::updateIncidentStatus(int incidentId, std::int32_t status,
                                               const std::optional<std::int32_t>& reason, bool staffFlag,
                                               const da::AuditActor* actor)
{
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        if (actor)
        {
            // The audit note holds the status and, when given, the reason after a comma: status 2
            // with reason 5 gives "2,5", without a reason "2".
            std::string note = std::to_string(status);
            if (reason)
                note += "," + std::to_string(*reason);
            records->emplace_back(incidentId, maintenance_store::kIncidentObjectType, maintenance_store::kStatusChanged,
                                  0, actor->user, std::move(note));
        }
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT_STATUS">()));
        prepared->setInt32(0, status);
        prepared->setBool(1, staffFlag);
        prepared->setBool(2, status == maintenance_store::kStatusOpen);
        prepared->setBool(3, status == maintenance_store::kStatusInProgress);
        // The reason parameter is bound in both cases, so an absent reason reaches the statement
        // as null and not as a value left from an earlier use of the cached statement.
        if (reason)
            prepared->setInt32(4, *reason);
        else
            prepared->setNull(4);
        prepared->setInt32(5, incidentId);
        prepared->executeUpdate();
        return true;
    };
    return retrySqlCallWithAudit(work, da::markWrittenOf(actor));
}

std::vector<int> DiagnosticTasksDataAccess::getDiagnosticTasksToPurge(const time_point& since)
{
    const auto cutOff = da::toUtcTm(since);
    // Before 1970 nothing can have been updated earlier.
    if (!cutOff)
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> read;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_DIAGNOSTIC_TASKS_TO_PURGE">()));
        prepared->setDateTime(0, *cutOff, dbc::DateTimeKind_DateTime);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            read.push_back(rows->getInt32(0));
        return read;
    });
}

void DiagnosticTasksDataAccess::removeDiagnosticTaskFromRule(int taskId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_DIAGNOSTIC_TASK_FROM_RULE">()));
        // The revision is drawn inside the attempt, so a retry takes a new, higher number and
        // revisions may have gaps.
        prepared->setInt32(0, maintenance_store::newRulesRevision(*connection, statements()));
        prepared->setInt32(1, taskId);
        prepared->executeUpdate();
        return true;
    });
}

void DiagnosticTasksDataAccess::purgeDiagnosticTaskData(int taskId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"PURGE_DIAGNOSTIC_TASK_DATA">()));
        prepared->setInt32(0, taskId);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da
