// The diagnostic tasks of rules as the web console manages them: creating a task, linking it to its rule,
// stopping it, and reading what it collected.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/errors/DomainError.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/DiagnosticTasksDataAccess.h"
#include "db/access/RulesContentDataAccess.h"
#include "db/access/RulesRevisionCounter.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace diagnostic_tasks_store
{

// Stores and reads diagnostic tasks through cached prepared statements, and reads a rule family's
// exclusions with the same helpers. Each method passes a callback to retrySqlValue or
// retrySqlCall, which hands it the connection to work on. Inserting a task yields its id, that id
// is then written to the rule, and disabling the task later reaches the rule through the same id.
// Both the linking and the disabling give the rule a new rules revision. The readers answer a
// missing row with nullopt, zero or an empty list, and a NULL uuid column with a nil uuid.
boost::uuids::uuid readUuidOrNil(dbc::ResultSet& rows, std::uint32_t column)
{
    boost::uuids::uuid uuid{};
    if (!rows.isNull(column))
        rows.getBytes(column, uuid.data, uuid.size());
    return uuid;
}

// Reads the rest of a result once the wanted row has been taken, so that a cached statement is not
// left with unread rows when it is used again.
void drain(dbc::ResultSet& rows)
{
    while (rows.next())
    {
    }
}

}  // namespace diagnostic_tasks_store

namespace da
{

// Returns the id of the new row, which updateRuleDiagnosticTaskId needs afterwards to link the
// task to its rule.
int DiagnosticTasksDataAccess::insertNewDiagnosticTask(const boost::uuids::uuid& analysisUuid)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_DIAGNOSTIC_TASK">()));
        // A nil uuid is stored as NULL, not as sixteen zero bytes. This mirrors readUuidOrNil,
        // which turns NULL back into nil.
        if (analysisUuid.is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, analysisUuid.data, analysisUuid.size());
        prepared->executeUpdate();
        // The id is that of the last insert on this connection, so no other insert may come
        // between executeUpdate and this request.
        std::uint32_t id = 0;
        // A task whose id is not known could never be linked to its rule or removed again.
        if (!connection->lastInsertId32(id))
            throw utils::DomainError(utils::ErrorCode::Internal, "The new diagnostic task has no id");
        return static_cast<int>(id);
    });
}

// The task id and the new revision go into the rule with one update, so the rule cannot show the
// new task under its old revision.
void DiagnosticTasksDataAccess::updateRuleDiagnosticTaskId(int ruleId, int taskId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"SET_RULE_DIAGNOSTIC_TASK_ID">()));
        prepared->setInt32(0, taskId);
        prepared->setInt32(1, maintenance_store::newRulesRevision(*connection, statements()));
        prepared->setInt32(2, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

// Takes two updates in one callback: the first disables the task, the second gives a new revision
// to the rule that refers to it.
void DiagnosticTasksDataAccess::disableDiagnosticTask(int taskId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto disable = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"DISABLE_DIAGNOSTIC_TASK">()));
        disable->setInt32(0, taskId);
        disable->executeUpdate();
        // The rule is found by the task id, so the caller need not know it. This works only while
        // the rule still holds that id.
        auto revision = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"SET_RULES_REVISION_BY_DIAGNOSTIC_TASK">()));
        revision->setInt32(0, maintenance_store::newRulesRevision(*connection, statements()));
        revision->setInt32(1, taskId);
        revision->executeUpdate();
        return true;
    });
}

std::optional<int> DiagnosticTasksDataAccess::getRuleAssociatedToDiagnosticTask(int taskId)
{
    // The return type is spelled out because the callback returns both nullopt and a plain int,
    // from which no common type could be deduced.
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

// A task without a row counts as zero detections, so the caller cannot tell an unknown task from
// one that has collected nothing.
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

std::optional<std::string> DiagnosticTasksDataAccess::getDiagnosticReportContent(int taskId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_DIAGNOSTIC_REPORT_BODY">()));
        prepared->setInt64(0, taskId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        // The text is copied out first, because drain moves the result past this row.
        std::string report = rows->getString(0);
        diagnostic_tasks_store::drain(*rows);
        return report;
    });
}

// Has two kinds of absence: nullopt means there is no such row, while a nil uuid means the row
// exists but its column is NULL.
std::optional<boost::uuids::uuid> DiagnosticTasksDataAccess::getDiagnosticTaskAnalysisUuid(int taskId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<boost::uuids::uuid> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_DIAGNOSTIC_TASK_ANALYSIS_UUID">()));
        prepared->setInt64(0, taskId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        const boost::uuids::uuid uuid = diagnostic_tasks_store::readUuidOrNil(*rows, 0);
        diagnostic_tasks_store::drain(*rows);
        return uuid;
    });
}

std::vector<std::pair<da::Exclusion, std::string>> RulesContentDataAccess::getExclusionsForRule(int ruleFamilyId,
                                                                                                bool onlyEnabled)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::pair<da::Exclusion, std::string>> exclusions;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_BY_RULE_FAMILY_ID">()));
        prepared->setInt32(0, ruleFamilyId);
        auto rows = prepared->executeQuery();
        // The loop runs until next() fails, so the result needs no drain. Only the fields set
        // below come from the query; others, such as guid and category, keep their defaults.
        while (rows && rows->next())
        {
            da::Exclusion read;
            read.id = rows->getInt32(0);
            read.definition.name = rows->getString(1);
            read.definition.comment = rows->isNull(2) ? std::string() : rows->getString(2);
            read.creatorUuid = diagnostic_tasks_store::readUuidOrNil(*rows, 3);
            read.editorUuid = diagnostic_tasks_store::readUuidOrNil(*rows, 4);
            read.timestamp = rows->getDateTime(5);
            read.enabled = rows->getBool(6);
            read.state = rows->getInt32(7);
            // Disabled exclusions are dropped here and not by the query, so the statement is the
            // same for both values of onlyEnabled.
            if (onlyEnabled && !read.enabled)
                continue;
            exclusions.emplace_back(std::move(read), rows->getString(8));
        }
        return exclusions;
    });
}

}  // namespace da
