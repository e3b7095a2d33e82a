// The diagnostic tasks of rules as the web console manages them: creating a task, linking it to its rule,
// stopping it, and reading what it collected.
#include "db/access/DiagnosticTasksDataAccess.h"

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/DataAccessTime.h"
#include "db/access/RulesRevisionCounter.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace diagnostic_tasks_store
{

// Reads a result to its end. The single-row readers below call it after copying their value, so
// that the cached statement is not left with unread rows.
void drain(dbc::ResultSet& rows)
{
    while (rows.next())
    {
    }
}

}  // namespace diagnostic_tasks_store

namespace da
{

int DiagnosticTasksDataAccess::insertNewDiagnosticTask(const boost::uuids::uuid& analysisUuid)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_DIAGNOSTIC_TASK">()));
        // A nil UUID is stored as NULL rather than as sixteen zero bytes, so a task without an
        // analysis stays distinguishable in SQL.
        if (analysisUuid.is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, analysisUuid.data, analysisUuid.size());
        prepared->executeUpdate();
        // The id is read on the same connection as the insert, because a last insert id belongs to
        // the session that made the row.
        std::uint32_t id = 0;
        // A task whose id is not known could never be linked to its rule or removed again.
        if (!connection->lastInsertId32(id))
            throw utils::DomainError(utils::ErrorCode::Internal, "The new diagnostic task has no id");
        return static_cast<int>(id);
    });
}

// Sends the task id and a new rules revision in one statement, so the link is not stored without
// its revision. The changed row count is not looked at.
void DiagnosticTasksDataAccess::updateRuleDiagnosticTaskId(int ruleId, int taskId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"SET_RULE_DIAGNOSTIC_TASK_ID">()));
        prepared->setInt32(0, taskId);
        // The revision is taken inside the callback, so a repeated attempt gets a higher one and
        // skips a number.
        prepared->setInt32(1, maintenance_store::newRulesRevision(*connection, statements()));
        prepared->setInt32(2, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

// Stops the task first, then gives its rule a new revision with a second statement. The rule is
// found through the task id, so this belongs before removeDiagnosticTaskFromRule, which undoes
// that link.
void DiagnosticTasksDataAccess::disableDiagnosticTask(int taskId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto disable = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"DISABLE_DIAGNOSTIC_TASK">()));
        disable->setInt32(0, taskId);
        disable->executeUpdate();
        auto revision = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"SET_RULES_REVISION_BY_DIAGNOSTIC_TASK">()));
        revision->setInt32(0, maintenance_store::newRulesRevision(*connection, statements()));
        revision->setInt32(1, taskId);
        revision->executeUpdate();
        return true;
    });
}

// No row means that no rule is linked and gives nullopt; of several rows the first one counts.
std::optional<int> DiagnosticTasksDataAccess::getRuleAssociatedToDiagnosticTask(int taskId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<int> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_ASSOCIATED_TO_DIAGNOSTIC_TASK">()));
        prepared->setInt64(0, taskId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        const int ruleId = rows->getInt32(0);
        diagnostic_tasks_store::drain(*rows);
        return ruleId;
    });
}

// A task without a row counts as 0, the same answer as for one with nothing stored.
std::int32_t DiagnosticTasksDataAccess::getDiagnosticTaskNumberOfStoredDetections(int taskId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::int32_t count = 0;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_DIAGNOSTIC_TASK_CURRENT_NUMBER_OF_DETECTIONS">()));
        prepared->setInt32(0, taskId);
        auto rows = prepared->executeQuery();
        if (rows && rows->next())
        {
            count = static_cast<std::int32_t>(rows->getInt64(0));
            diagnostic_tasks_store::drain(*rows);
        }
        return count;
    });
}

// nullopt stands for no row found, while a row with an empty text gives an empty string, so
// callers can tell the two apart.
std::optional<std::string> DiagnosticTasksDataAccess::getDiagnosticReportContent(int taskId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_DIAGNOSTIC_REPORT_BODY">()));
        prepared->setInt64(0, taskId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        std::string report = rows->getString(0);
        diagnostic_tasks_store::drain(*rows);
        return report;
    });
}

// The optional says only whether a row was found. Since insertNewDiagnosticTask stores a nil UUID
// as NULL, callers have to expect a nil value as well as nullopt.
std::optional<boost::uuids::uuid> DiagnosticTasksDataAccess::getDiagnosticTaskAnalysisUuid(int taskId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<boost::uuids::uuid> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_DIAGNOSTIC_TASK_ANALYSIS_UUID">()));
        prepared->setInt64(0, taskId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        const boost::uuids::uuid uuid = da::readUuidOrNil(*rows, 0);
        diagnostic_tasks_store::drain(*rows);
        return uuid;
    });
}

}  // namespace da

// Incident status changes and the diagnostic tasks of rules, as the periodic maintenance uses them.
namespace maintenance_store
{

// Gives each call in this process a higher number than the one before, even if the earlier one has
// not reached the database yet. With 41 stored, the first call returns 42 and a second, still
// reading 41, returns max(42, 41) + 1 = 43; if 50 is stored by then, the next is 51. Without a
// stored revision counting starts at 1.
std::int32_t newRulesRevision(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    static std::mutex mutex;
    static std::int32_t last = 0;
    std::int32_t stored = 0;
    auto rows =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_CURRENT_RULES_REVISION">()))
            ->executeQuery();
    if (rows && rows->next() && !rows->isNull(0))
        stored = rows->getInt32(0);
    // Locked only after the query, so that no thread waits for another's database call; a stored
    // value gone stale meanwhile cannot lower the result, since last never goes down.
    std::lock_guard lock(mutex);
    last = std::max(last, stored) + 1;
    return last;
}

}  // namespace maintenance_store

namespace da
{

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

// Finds the rule by its task rather than by its own id, and takes a new revision because the rule
// changes, as linking does.
void DiagnosticTasksDataAccess::removeDiagnosticTaskFromRule(int taskId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_DIAGNOSTIC_TASK_FROM_RULE">()));
        prepared->setInt32(0, maintenance_store::newRulesRevision(*connection, statements()));
        prepared->setInt32(1, taskId);
        prepared->executeUpdate();
        return true;
    });
}

// Binds the task id alone and takes no rules revision, unlike the methods that change a rule.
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
