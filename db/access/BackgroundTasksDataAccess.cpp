// The rows of the users' background tasks: stored, read back with the fields of their kind, advanced, paused,
// resumed, renamed and marked removed.
#include "db/access/BackgroundTasksDataAccess.h"

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AuditActor.h"
#include "db/access/BackgroundTaskVisitor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/HashBlockingDataAccess.h"
#include "db/access/ObjectTargetsDataAccess.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/access/ResultSetReaders.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "db/access/UuidColumns.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// Counted in UTF-16 units, neither bytes nor characters: a character outside the Basic
// Multilingual Plane takes two of them.
constexpr std::size_t kTaskNameUnits = 256;
constexpr std::int32_t kTaskObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Task);
constexpr std::int32_t kOperationCreated = static_cast<std::int32_t>(ah::ActionHistoryOperation::Created);
constexpr std::int32_t kOperationDeleted = static_cast<std::int32_t>(ah::ActionHistoryOperation::Deleted);
constexpr std::int32_t kOperationStateChanged = static_cast<std::int32_t>(ah::ActionHistoryOperation::StateChanged);

// Converts before cutting, because the limit counts UTF-16 units and the incoming name is a byte
// string. Inserting and renaming both go through here, so a long name is shortened the same way on
// either path.
std::u16string taskNameUnits(const std::string& name)
{
    return da::cutUtf16(utils::toWideReplacing(name), kTaskNameUnits);
}

// An absent time is stored as NULL, which keeps an open-ended search range apart from a real date.
void bindOptionalTime(dbc::PreparedStatement& statement, std::uint32_t index, const std::optional<std::tm>& time)
{
    if (time)
        statement.setDateTime(index, *time, dbc::DateTimeKind_DateTime);
    else
        statement.setNull(index);
}

// A NULL comes back as a zeroed time, so the caller cannot tell it from a stored value by a flag.
// Where absence matters, as in the search task's range, the optional reader is used instead.
std::tm readTime(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::tm{} : rows.getDateTime(column);
}

// Columns 0 to 7 that every kind's read shares: id, type, name, creator, creator's name, created, state,
// progress.
void readCommon(dbc::ResultSet& rows, da::BackgroundTaskInfo& task)
{
    // Column 1, the type, is not copied: the caller has already used the type to pick the class of
    // the object passed in.
    task.taskId = rows.getInt32(0);
    task.name = rows.getString(2);
    // A task without a stored creator gets the nil UUID, and an empty creator name on the next
    // line.
    task.authorUuid = da::getOptionalUuid(rows, 3).value_or(boost::uuids::uuid{});
    task.authorName = rows.isNull(4) ? std::string() : rows.getString(4);
    task.creationTime = readTime(rows, 5);
    task.state = static_cast<da::BackgroundTaskState>(rows.getInt32(6));
    task.progress = rows.getUInt32(7);
}

// Runs the statement of the task's kind with the task id alone, when the kind has one.
void runWithTaskId(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, ESqlStatement id,
                   std::int32_t taskId)
{
    auto prepared = connection.prepareStatement(statements.getStatement(id));
    prepared->setInt32(0, taskId);
    prepared->executeUpdate();
}

// Stores a new task by kind. Each visit binds the five shared values, then its own from
// placeholder 5 on, inserts the task row and reads the id the database gave it. Rows that belong
// to the task, such as its rules or access rows, follow only once that id is known.
class Setter : public da::BackgroundTaskVisitor
{
public:
    Setter(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int32_t* newId,
           std::int32_t accessGroupId, int languageId)
        : m_connection(connection),
          m_statements(statements),
          m_newId(newId),
          m_accessGroupId(accessGroupId),
          m_languageId(languageId)
    {
    }

    void visit(const da::RuleMatchingTaskInfo& task) override
    {
        auto prepared = prepareCommon(dbc::sqlStatement<"INSERT_RULE_MATCHING_TASK">(), task);
        // Placeholders 0 to 4 were bound by prepareCommon; this kind's own run from 5 to 11 and
        // must keep the order of its insert statement.
        prepared->setDateTime(5, task.fromDate, dbc::DateTimeKind_DateTime);
        prepared->setDateTime(6, task.toDate, dbc::DateTimeKind_DateTime);
        prepared->setInt32(7, task.groupId);
        prepared->setUInt32(8, task.maxAlarms);
        prepared->setInt32(9, task.globalAlarms ? 1 : 0);
        prepared->setInt32(10, task.ignoreExclusions ? 1 : 0);
        prepared->setInt32(11, m_accessGroupId);
        // The rule rows carry the task's id, so they are written only after the insert has
        // supplied one.
        if (insertAndReadId(*prepared))
            insertRules(dbc::sqlStatement<"INSERT_RULE_MATCHING_TASK_RULE">(), task.rules);
    }

    void visit(const da::SearchTaskInfo& task) override
    {
        auto prepared = prepareCommon(dbc::sqlStatement<"INSERT_SEARCH_TASK">(), task);
        prepared->setInt32(5, task.groupId);
        prepared->setString(6, task.query);
        prepared->setInt32(7, m_accessGroupId);
        prepared->setInt32(8, m_languageId);
        // Without a new id there is no task for the access rows to belong to.
        if (insertAndReadId(*prepared))
            runWithTaskId(m_connection, m_statements, dbc::sqlStatement<"INSERT_SEARCH_TASK_ACCESS">(), *m_newId);
    }

    // The rule families are copied from the task's own container into a vector because
    // insertRules, shared with rule matching, takes one.
    void visit(const da::ResolveExclusionsTaskInfo& task) override
    {
        auto prepared = prepareCommon(dbc::sqlStatement<"INSERT_RESOLVE_EXCLUSIONS_TASK">(), task);
        prepared->setInt32(5, task.exclusionId);
        prepared->setInt32(6, m_accessGroupId);
        if (insertAndReadId(*prepared))
            insertRules(dbc::sqlStatement<"INSERT_RESOLVE_EXCLUSIONS_TASK_RULE">(),
                        std::vector<std::int32_t>(task.ruleFamilyIds.begin(), task.ruleFamilyIds.end()));
    }

private:
    // Binds placeholders 0 to 4: name, type, state, creator and creation time. The insert
    // statement of each kind must therefore begin with these five in this order; a new kind
    // continues at 5.
    std::shared_ptr<dbc::PreparedStatement> prepareCommon(ESqlStatement id, const da::BackgroundTaskInfo& task)
    {
        auto prepared = m_connection.prepareCachedStatement(m_statements.getStatement(id));
        prepared->setWString(0, taskNameUnits(task.name));
        prepared->setInt32(1, task.taskType);
        prepared->setInt32(2, static_cast<std::int32_t>(task.state));
        da::bindUuidOrNull(*prepared, 3, task.authorUuid);
        prepared->setDateTime(4, task.creationTime, dbc::DateTimeKind_DateTime);
        return prepared;
    }

    // Runs the insert and hands the generated id to the caller's variable. False when no row was
    // inserted or no id could be read; the variable is then left as it was, and the visits write
    // no dependent rows.
    bool insertAndReadId(dbc::PreparedStatement& prepared)
    {
        if (prepared.executeUpdate() == 0)
            return false;
        std::uint32_t id = 0;
        // Asked on the same connection directly after the insert, before another insert there can
        // replace the last id.
        if (!m_connection.lastInsertId32(id))
            return false;
        *m_newId = static_cast<std::int32_t>(id);
        return true;
    }

    // Writes one row per rule under the new task's id, so it may run only after insertAndReadId
    // has succeeded. An empty list writes nothing.
    void insertRules(ESqlStatement id, const std::vector<std::int32_t>& rules)
    {
        for (const std::int32_t rule : rules)
        {
            auto prepared = m_connection.prepareCachedStatement(m_statements.getStatement(id));
            prepared->setInt32(0, *m_newId);
            prepared->setInt32(1, rule);
            prepared->executeUpdate();
        }
    }

    dbc::Connection& m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
    // Points at the caller's variable, which must outlive the visit. It is both the result and the
    // id the dependent rows are written under.
    std::int32_t* m_newId;
    std::int32_t m_accessGroupId;
    int m_languageId;
};

// Saves how far a running task has come, by kind. Name, creator and state are not bound here:
// renaming and state changes have their own statements, so a progress report carries no state of
// its own.
class Updater : public da::BackgroundTaskVisitor
{
public:
    Updater(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
        : m_connection(connection), m_statements(statements)
    {
    }

    void visit(const da::RuleMatchingTaskInfo& task) override
    {
        auto prepared = prepare(dbc::sqlStatement<"UPDATE_RULE_MATCHING_TASK_PROGRESS">());
        // Capped at 100, since progress is a percentage: a computed 104 is stored as 100.
        prepared->setUInt32(0, std::min<std::uint32_t>(task.progress, 100));
        prepared->setUInt32(1, task.alarmsRaised);
        prepared->setUInt32(2, task.totalAlarms);
        // The first, current and last object ids are saved together with the counters;
        // readRuleMatchingTask reads them back from columns 17 to 19, so a reloaded task knows its
        // position.
        prepared->setInt64(3, task.firstObjectId);
        prepared->setInt64(4, task.currentObjectId);
        prepared->setInt64(5, task.lastObjectId);
        prepared->setInt32(6, task.taskId);
        prepared->executeUpdate();
    }

    void visit(const da::SearchTaskInfo& task) override
    {
        auto prepared = prepare(dbc::sqlStatement<"UPDATE_SEARCH_TASK_PROGRESS">());
        prepared->setUInt32(0, task.progress);
        prepared->setInt64(1, task.firstObjectId);
        prepared->setInt64(2, task.currentObjectId);
        prepared->setInt64(3, task.lastObjectId);
        prepared->setInt32(4, task.stepIndex);
        // Either end of the searched range may be open; an absent one goes in as NULL and is read
        // back through the optional reader in readSearchTask.
        bindOptionalTime(*prepared, 5, task.fromDate);
        bindOptionalTime(*prepared, 6, task.toDate);
        prepared->setInt32(7, task.flags);
        prepared->setInt64(8, task.itemsFound);
        prepared->setInt32(9, task.taskId);
        prepared->executeUpdate();
    }

    void visit(const da::ResolveExclusionsTaskInfo& task) override
    {
        auto prepared = prepare(dbc::sqlStatement<"UPDATE_RESOLVE_EXCLUSIONS_TASK_PROGRESS">());
        // Capped as for rule matching, so that a count running past its estimate does not store
        // more than 100 percent.
        prepared->setUInt32(0, std::min<std::uint32_t>(task.progress, 100));
        // The rule being worked on is the position of this kind of task, where the other two keep
        // object ids.
        prepared->setInt32(1, task.currentRuleId);
        prepared->setInt32(2, task.auxCounter);
        prepared->setInt32(3, task.detectionsCached);
        prepared->setInt32(4, task.taskId);
        prepared->executeUpdate();
    }

private:
    std::shared_ptr<dbc::PreparedStatement> prepare(ESqlStatement id)
    {
        return m_connection.prepareCachedStatement(m_statements.getStatement(id));
    }

    dbc::Connection& m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
};

// Handles the data a kind of task keeps besides its own row. The row itself is not touched here:
// deleteBackgroundTask marks it as removed after the visit.
class Deleter : public da::BackgroundTaskVisitor
{
public:
    Deleter(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
        : m_connection(connection), m_statements(statements)
    {
    }

    void visit(const da::RuleMatchingTaskInfo& task) override
    {
        runWithTaskId(m_connection, m_statements, dbc::sqlStatement<"UPDATE_RULE_MATCHING_TASK_ALARMS">(), task.taskId);
    }

    // Two sets of rows hang on a search: the objects it found and its access rows. Both are
    // dropped by task id.
    void visit(const da::SearchTaskInfo& task) override
    {
        runWithTaskId(m_connection, m_statements, dbc::sqlStatement<"DELETE_SEARCH_TASK_OBJECTS">(), task.taskId);
        runWithTaskId(m_connection, m_statements, dbc::sqlStatement<"DELETE_SEARCH_TASK_ACCESS">(), task.taskId);
    }

    // Runs the same statement as cleanRuleDetectionsCache, so removing a task also empties its
    // cache of detections.
    void visit(const da::ResolveExclusionsTaskInfo& task) override
    {
        runWithTaskId(m_connection, m_statements, dbc::sqlStatement<"CLEAN_RESOLVE_EXCLUSIONS_TASK_TEMP_ALARMS">(),
                      task.taskId);
    }

private:
    dbc::Connection& m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
};

// Only a search task keeps results that a fresh run must not find again.
class Resumer : public da::BackgroundTaskVisitor
{
public:
    // renewAccess counts only together with clearResults: with clearResults false the visit
    // returns before looking at it.
    Resumer(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, bool clearResults,
            bool renewAccess)
        : m_connection(connection), m_statements(statements), m_clearResults(clearResults), m_renewAccess(renewAccess)
    {
    }

    // Nothing to clear for this kind, whatever the flags say.
    void visit(const da::RuleMatchingTaskInfo&) override {}

    void visit(const da::SearchTaskInfo& task) override
    {
        if (!m_clearResults)
            return;
        // Results go first and on their own: a caller may want a fresh run that keeps the access
        // rows as they are.
        runWithTaskId(m_connection, m_statements, dbc::sqlStatement<"DELETE_SEARCH_TASK_OBJECTS">(), task.taskId);
        if (!m_renewAccess)
            return;
        // The old access rows are deleted before the insert, which is the one used for a new
        // search; inserting alone would leave the earlier rows in place beside the new ones.
        runWithTaskId(m_connection, m_statements, dbc::sqlStatement<"DELETE_SEARCH_TASK_ACCESS">(), task.taskId);
        runWithTaskId(m_connection, m_statements, dbc::sqlStatement<"INSERT_SEARCH_TASK_ACCESS">(), task.taskId);
    }

    void visit(const da::ResolveExclusionsTaskInfo&) override {}

private:
    dbc::Connection& m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
    bool m_clearResults;
    bool m_renewAccess;
};

// Reads the whole task from one row, its rules and rule families included. Null when the row is
// missing.
std::unique_ptr<da::BackgroundTaskInfo> readRuleMatchingTask(dbc::Connection& connection,
                                                             const dbc::ISqlStatementsHandler& statements,
                                                             std::int32_t taskId, bool ruleFilter)
{
    // The filter is formatted into the statement's text as 1 or 0 rather than bound, so the task
    // id is the only parameter and stays at placeholder 0.
    auto prepared = connection.prepareStatement(
        statements.formatStatement(dbc::sqlStatement<"GET_RULE_MATCHING_TASK_INFO">(), ruleFilter ? 1 : 0));
    prepared->setInt32(0, taskId);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return nullptr;
    auto task = std::make_unique<da::RuleMatchingTaskInfo>();
    readCommon(*rows, *task);
    // Columns 0 to 7 were taken by readCommon; this kind's own begin at 8. The numbers must follow
    // the column order of the statement.
    task->fromDate = readTime(*rows, 8);
    task->toDate = readTime(*rows, 9);
    task->groupId = rows->getInt32(10);
    task->groupName = rows->getString(11);
    task->maxAlarms = rows->getUInt32(12);
    task->globalAlarms = rows->getInt32(13) != 0;
    task->ignoreExclusions = rows->getInt32(14) != 0;
    task->alarmsRaised = rows->getUInt32(15);
    task->totalAlarms = rows->getUInt32(16);
    task->firstObjectId = rows->getInt64(17);
    task->currentObjectId = rows->getInt64(18);
    task->lastObjectId = rows->getInt64(19);
    // Rules and rule families each arrive as a list of ids within a single column, which saves a
    // second query here.
    task->rules = da::readIdListColumn(*rows, 20);
    task->ruleFamilyIds = da::readIdListColumn(*rows, 21);
    return task;
}

std::unique_ptr<da::BackgroundTaskInfo>
readSearchTask(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int32_t taskId)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_SEARCH_TASK_INFO">()));
    prepared->setInt32(0, taskId);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return nullptr;
    auto task = std::make_unique<da::SearchTaskInfo>();
    readCommon(*rows, *task);
    // An open end of the range stays empty instead of turning into a zeroed date, matching how
    // Updater stores it.
    task->fromDate = da::getOptionalDateTime(*rows, 8);
    task->toDate = da::getOptionalDateTime(*rows, 9);
    task->groupId = rows->getInt32(10);
    task->firstObjectId = rows->getInt64(11);
    task->currentObjectId = rows->getInt64(12);
    task->lastObjectId = rows->getInt64(13);
    task->stepIndex = rows->getInt32(14);
    // Flags are kept in 16 bits, so only the low half of the stored integer survives the cast.
    task->flags = static_cast<std::uint16_t>(rows->getInt32(15));
    task->itemsFound = static_cast<std::uint32_t>(rows->getInt64(16));
    task->query = rows->getString(17);
    return task;
}

// Needs two queries, one for the task row and one for its rule families. The computers it targets
// are not filled in here; getBackgroundTask adds them afterwards.
std::unique_ptr<da::BackgroundTaskInfo> readResolveExclusionsTask(dbc::Connection& connection,
                                                                  const dbc::ISqlStatementsHandler& statements,
                                                                  std::int32_t taskId, bool ruleFilter)
{
    auto prepared = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"GET_RESOLVE_EXCLUSIONS_TASK_INFO">()));
    prepared->setInt32(0, taskId);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return nullptr;
    auto task = std::make_unique<da::ResolveExclusionsTaskInfo>();
    readCommon(*rows, *task);
    task->currentRuleId = static_cast<std::int32_t>(rows->getInt64(8));
    task->auxCounter = rows->getInt32(9);
    task->detectionsCached = rows->getInt32(10);
    task->exclusionId = rows->getInt32(11);
    // Ends the first result set before the next statement runs on the same connection. Nothing may
    // be read from the rows after this point.
    rows.reset();

    // The filter affects only this list of rule families, not whether the task is found.
    auto rules = connection.prepareStatement(
        statements.formatStatement(dbc::sqlStatement<"GET_RESOLVE_EXCLUSIONS_TASK_RULES">(), ruleFilter ? 1 : 0));
    rules->setInt32(0, taskId);
    auto ruleRows = rules->executeQuery();
    // Collected by insert, so a family is held once; without rows the task is still returned, with
    // no families.
    while (ruleRows && ruleRows->next())
        task->ruleFamilyIds.insert(ruleRows->getInt32(0));
    return task;
}

// Looks up the stored type first, because the type decides which statement and which class read
// the rest. Null both for an id without a row and for a type that no case below handles, so
// callers cannot tell the two apart.
std::unique_ptr<da::BackgroundTaskInfo> readTask(dbc::Connection& connection,
                                                 const dbc::ISqlStatementsHandler& statements, std::int32_t taskId,
                                                 bool ruleFilter)
{
    std::int32_t type = 0;
    {
        // The inner block ends this statement and its rows before the reader of the kind runs its
        // own query on the connection.
        auto prepared =
            connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_BACKGROUND_TASK_TYPE">()));
        prepared->setInt32(0, taskId);
        auto rows = prepared->executeQuery();
        if (rows && rows->next())
            type = rows->getInt32(0);
    }
    // A new kind of task needs a case here and in makeRecordOfType, as well as a visit in each
    // visitor above.
    switch (type)
    {
    case da::RuleMatchingTaskInfo::type:
        return readRuleMatchingTask(connection, statements, taskId, ruleFilter);
    case da::SearchTaskInfo::type:
        return readSearchTask(connection, statements, taskId);
    case da::ResolveExclusionsTaskInfo::type:
        return readResolveExclusionsTask(connection, statements, taskId, ruleFilter);
    default:
        return nullptr;
    }
}

// Writes the state alone. It makes no audit record and does not report whether a row matched; both
// are left to the callers.
void setState(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int32_t taskId,
              da::BackgroundTaskState state)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"UPDATE_BACKGROUND_TASK_STATE">()));
    prepared->setInt32(0, static_cast<std::int32_t>(state));
    prepared->setInt32(1, taskId);
    prepared->executeUpdate();
}

// Makes an empty record of the right class for the task list, where a row holds just the shared
// columns. Null for a type without a case, which the list then skips.
std::unique_ptr<da::BackgroundTaskInfo> makeRecordOfType(std::int32_t type)
{
    switch (type)
    {
    case da::RuleMatchingTaskInfo::type:
        return std::make_unique<da::RuleMatchingTaskInfo>();
    case da::SearchTaskInfo::type:
        return std::make_unique<da::SearchTaskInfo>();
    case da::ResolveExclusionsTaskInfo::type:
        return std::make_unique<da::ResolveExclusionsTaskInfo>();
    default:
        return nullptr;
    }
}

}  // namespace

// Stores the task and its dependent rows, then its comment if it has one. Returns the new id, or
// nothing when storing the task or adding the comment fails.
std::optional<std::int32_t> BackgroundTasksDataAccess::newBackgroundTask(const da::BackgroundTaskInfo& info,
                                                                         const da::AuditActor* actor,
                                                                         std::int32_t accessGroupId)
{
    // Declared outside the retried call because the comment and the return value need the id after
    // that call has ended.
    std::int32_t newId = 0;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // The list is emptied at the start of each attempt; otherwise a retry would add a
            // second record for the same operation. The other audited calls below do the same.
            records->clear();
            Setter setter(*connection, statements(), &newId, accessGroupId, languageId());
            info.accept(setter);
            // Comes after the visit because the record names the new id. Unlike the state change
            // and the removal, it asks only for an actor, not for a user that is set and not nil.
            if (actor)
                records->emplace_back(newId, info.taskType, kTaskObjectType, kOperationCreated, 0, actor->user,
                                      std::nullopt);
            return true;
        },
        da::markWrittenOf(actor));
    if (!stored)
        return std::nullopt;
    // The comment refers to the task by id, so it can be added only once the insert has given one.
    // An empty comment skips the step and does not count as a failure.
    if (!info.comment.empty() &&
        !HashBlockingDataAccess(sharedCore())
             .addComment(newId, ah::DatabaseObjectType::Task, info.authorUuid, info.comment, actor))
        return std::nullopt;
    return newId;
}

// Reads the task with the fields of its kind, and for a resolve-exclusions task also its current
// targets. Null when there is no such task or its type is not handled.
std::unique_ptr<da::BackgroundTaskInfo> BackgroundTasksDataAccess::getBackgroundTask(std::int32_t taskId,
                                                                                     bool ruleFilter)
{
    std::unique_ptr<da::BackgroundTaskInfo> task;
    retrySqlCall([&](dbc::Connection* connection) {
        // Each attempt assigns the task anew, so nothing from a failed read is kept.
        task = readTask(*connection, statements(), taskId, ruleFilter);
        return task != nullptr;
    });
    // A resolve-exclusions task works on the computers its exclusion targets now; a task whose targets
    // cannot be read is not handed out half made.
    if (auto* resolve = dynamic_cast<da::ResolveExclusionsTaskInfo*>(task.get()))
    {
        // Reached only for a task that was read: casting a null pointer gives null, so a missing
        // task skips this step as other kinds do. The exclusion id read from the task row is what
        // the targets are looked up by.
        const std::vector<int> targets =
            ObjectTargetsDataAccess(sharedCore())
                .getTargetsForObject(static_cast<ah::DatabaseObjectType>(exclusionObjectType()), resolve->exclusionId);
        resolve->targetGroupIds.assign(targets.begin(), targets.end());
    }
    return task;
}

// Meant for repeated calls while a task runs: it makes no audit record, and the visitor picks the
// fields to save by the task's class.
void BackgroundTasksDataAccess::updateBackgroundTaskProgress(const da::BackgroundTaskInfo& info)
{
    retrySqlCall([&](dbc::Connection* connection) {
        Updater updater(*connection, statements());
        info.accept(updater);
        return true;
    });
}

// Sets the state without reading the task first, so it works alike for each kind and does not
// check that the id exists.
bool BackgroundTasksDataAccess::setBackgroundTaskState(std::int32_t taskId, da::BackgroundTaskState state,
                                                       const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
            // Only a change by a real user is recorded; without an actor, or with an absent or nil
            // user, the state is set all the same but leaves no record. The record's second value
            // is the new state.
            if (actor && actor->user && !actor->user->is_nil())
                records->emplace_back(taskId, static_cast<std::int64_t>(state), kTaskObjectType, kOperationStateChanged,
                                      0, actor->user, std::nullopt);
            setState(*connection, statements(), taskId, state);
            return true;
        },
        da::markWrittenOf(actor));
}

// Prepares stored data for another run and does not write the state, which is
// setBackgroundTaskState's part. False when the task cannot be read.
bool BackgroundTasksDataAccess::resumeBackgroundTask(std::int32_t taskId, const da::AuditActor* actor,
                                                     bool clearResults, bool renewAccess)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
            // The task is read for its class, which decides what there is to clear; the visitor
            // itself uses only the id.
            const auto task = readTask(*connection, statements(), taskId, true);
            if (!task)
                return false;
            Resumer resumer(*connection, statements(), clearResults, renewAccess);
            task->accept(resumer);
            return true;
        },
        da::markWrittenOf(actor));
}

// Drops what the task keeps besides its row, then marks the row as removed instead of deleting it.
// False when the task cannot be read.
bool BackgroundTasksDataAccess::deleteBackgroundTask(std::int32_t taskId, const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
            // Same rule as for state changes: no record without a real user. The second value is
            // -1 here, as a removal has no state to name.
            if (actor && actor->user && !actor->user->is_nil())
                records->emplace_back(taskId, -1, kTaskObjectType, kOperationDeleted, 0, actor->user, std::nullopt);
            // Needed to reach the visit of the right kind, since the id alone does not tell which
            // rows belong to the task.
            const auto task = readTask(*connection, statements(), taskId, true);
            if (!task)
                return false;
            Deleter deleter(*connection, statements());
            task->accept(deleter);
            // Done last, so that the task is marked as removed only after its dependent data has
            // been dealt with; an exception in the cleanup leaves before this line.
            setState(*connection, statements(), taskId, da::BackgroundTaskState::Removed);
            return true;
        },
        da::markWrittenOf(actor));
}

// Lists tasks with the shared columns only: the fields of a kind, such as a search's query or a
// rule list, keep their defaults. getBackgroundTask reads those for a single task.
std::vector<std::unique_ptr<da::BackgroundTaskInfo>> BackgroundTasksDataAccess::getBackgroundTasks()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Built inside the call, so a retried read starts with an empty list and shows no task
        // twice.
        std::vector<std::unique_ptr<da::BackgroundTaskInfo>> tasks;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_BACKGROUND_TASKS">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            // A row of a kind this server does not run is left out rather than shown as another kind.
            auto task = makeRecordOfType(rows->getInt32(1));
            if (!task)
                continue;
            readCommon(*rows, *task);
            tasks.push_back(std::move(task));
        }
        return tasks;
    });
}

// The count of updated rows is not examined, so success means the statement ran, not that a task
// with this id exists.
bool BackgroundTasksDataAccess::renameBackgroundTask(std::int32_t taskId, const std::string& name,
                                                     const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"RENAME_BACKGROUND_TASK">()));
            // Cut to the same length as at creation, so a longer name is shortened rather than
            // passed on whole.
            prepared->setWString(0, taskNameUnits(name));
            prepared->setInt32(1, taskId);
            prepared->executeUpdate();
            return true;
        },
        da::markWrittenOf(actor));
}

}  // namespace da

// The resolve-exclusions task's cache of detections to re-evaluate, kept per task in the database, and the
// marking of the detections that a task resolved.
namespace da
{

// Fills the task's cache with a rule's detections on the target groups. The group tree is
// flattened to ids here, as the statement takes a plain list of nodes.
void BackgroundTasksDataAccess::cacheRuleDetectionsToReevaluate(
    std::int32_t taskId, bool ruleFlag, std::int32_t ruleId,
    const std::vector<std::shared_ptr<groups::INode>>& targetGroups)
{
    // The targets and everything under them, each once; computers and groups share one id space.
    std::set<std::int32_t> nodeIds;
    // Overlapping targets are harmless because the set keeps an id once: targets 5 (holding 6 and
    // 7) and 6 give 5, 6, 7.
    for (const auto& target : targetGroups)
        for (const groups::INodePtr& member : groups::collectSubtree(target, true))
            nodeIds.insert(member->getId());
    // Without targets there is nothing to cache, and the statement would be formatted with an
    // empty list.
    if (nodeIds.empty())
        return;
    // Node ids are integers of the server's own tree, never text from outside.
    const dbc::SqlRequest request =
        statements().formatStatement(dbc::sqlStatement<"INSERT_RESOLVE_EXCLUSIONS_TASK_TEMP_ALARMS">(),
                                     dbc::SqlFragment(fmt::format("{}", fmt::join(nodeIds, ","))));
    // The request text is built once outside the call, so a retry repeats exactly the same list
    // even if the tree changes meanwhile.
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(request);
        prepared->setInt32(0, taskId);
        prepared->setBool(1, ruleFlag);
        // The statement uses the rule id in two places, hence the same value at placeholders 2 and
        // 3.
        prepared->setInt32(2, ruleId);
        prepared->setInt32(3, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

// Reads the cached detections back, grouped by rule id in ascending order. Rows for rule 12 with
// alarms 100 and 101 and for rule 15 with alarm 102 give two entries, the first holding both
// alarms. Empty when the cache has no matching rows.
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
            // The first row of a rule creates its entry and later ones add to it, so the rows need
            // not arrive sorted by rule.
            da::ReevaluatedRuleInfo& entry = read[rows->getInt32(0)];
            // Set again by each row of the same rule; the last one read stands.
            entry.ruleFlag = rows->getBool(1);
            entry.alarmIds.push_back(rows->getInt32(2));
        }
        return read;
    });
}

// Empties the cache of one task and leaves the task itself in place; rows of other tasks are kept
// apart by the task id.
void BackgroundTasksDataAccess::cleanRuleDetectionsCache(std::int32_t taskId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"CLEAN_RESOLVE_EXCLUSIONS_TASK_TEMP_ALARMS">()));
        prepared->setInt32(0, taskId);
        prepared->executeUpdate();
        return true;
    });
}

// Gives the id from the first row the statement returns, or nothing when no task is found for the
// exclusion.
std::optional<std::int32_t> BackgroundTasksDataAccess::getResolveExclusionsTaskByExclusionId(std::int32_t exclusionId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RESOLVE_EXCLUSIONS_TASK_BY_EXCLUSION_ID">()));
        prepared->setInt32(0, exclusionId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

// Marks the given detections with the task that resolved them, in one statement for the whole
// list.
void BackgroundTasksDataAccess::setResolveTaskIdForAlarms(std::int32_t taskId,
                                                          const std::vector<std::int32_t>& alarmIds)
{
    // An empty list returns early: there is nothing to mark, and the statement would have no ids
    // to name.
    if (alarmIds.empty())
        return;
    // Alarm ids are integers the server read itself.
    const dbc::SqlRequest request =
        statements().formatStatement(dbc::sqlStatement<"SET_RESOLVE_TASK_ID_FOR_ALARMS">(),
                                     dbc::SqlFragment(fmt::format("{}", fmt::join(alarmIds, ","))));
    // Only the task id is bound; the alarm ids are already in the text, where 4 and 9 appear as
    // "4,9".
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(request);
        prepared->setInt32(0, taskId);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da
