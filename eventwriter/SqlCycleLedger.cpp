/*
 * Tracks each computer's running processing cycle by a row holding three marks: where its event
 * ids and process ids start, and the last alarm id before it. beginCycle writes the row;
 * completeCycle records the finished bundles and removes it. undoCycle uses the marks to delete
 * what an unfinished cycle stored, whether for rollbackCycle, for recover at a start, or for a new
 * beginCycle that finds the old row. Database work goes through m_retry, so a lambda may run more
 * than once; those that fill outer variables come with a second callable that resets them.
 */
#include "eventwriter/SqlCycleLedger.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "common/reporting/IReporting.h"
#include "common/utils/FileUtils.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/IDatabaseServerData.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "eventwriter/IdAllocator.h"
#include "eventwriter/SqlWriterError.h"

namespace eventwriter
{

// Keeps the supplier without calling it: the largest ids are read by the first beginCycle that
// finds an allocator not initialized.
SqlCycleLedger::SqlCycleLedger(IReporting& reporting, dbc::IConnectionManager& connections,
                               const dbc::ISqlStatementsHandler& statements,
                               da::DataAreaSupplier<da::IDatabaseServerData> largestIds, dbc::RetryOptions retryOptions)
    : m_reporting(reporting),
      m_largestIds(std::move(largestIds)),
      m_retry(reporting, connections, statements, retryOptions)
{
}

// The key is the raw bytes of the SHA-1 digest of the UTF-8 name, not hex text, so it is bound
// with setBytes. Recording and forgetting a bundle must both go through here, or a record would
// not be found again.
std::string SqlCycleLedger::bundleKey(const std::u16string& name)
{
    const std::string text = utils::toUtf8(name);
    utils::Sha1Digest digest{};
    utils::computeSha1(digest, text.data(), text.size());
    return std::string(digest.begin(), digest.end());
}

// The order matters: the allocators are made ready, a cycle left open is undone, and only then are
// the new marks written.
void SqlCycleLedger::beginCycle(std::int32_t computerId)
{
    // The cycle's ids come after these: the allocators must know the stored ids before they are read.
    for (IdAllocator* allocator : {&IdAllocator::events(), &IdAllocator::processes()})
    {
        // The allocators are shared by the ledger's calls, so the largest ids are read only until
        // each has been initialized; after a failure the next cycle tries again.
        if (allocator->initialized())
            continue;
        allocator->initialize(*m_largestIds());
        // Stopping here keeps a cycle from being marked with ids that do not follow the stored
        // ones, which an undo would then rely on.
        if (!allocator->initialized())
            eventwriter::throwSqlWriterError(
                fmt::format("Failed to read the largest id of {}.{}", allocator->table(), allocator->column()));
    }
    // A cycle of the computer that failed and could not remove its rows then (the database was away) is
    // still open: its rows go before this cycle's marks replace its own.
    if (const std::optional<Cycle> open = openCycle(computerId))
        undoCycle(*open);
    // The last alarm id is read inside the same call that writes the row, so a retry takes a fresh
    // value with it.
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        const dbc::ISqlStatementsHandler& statements = m_retry.statements();
        // Stays 0 when the query gives no row. Unlike the other two marks, this one is an id that
        // already exists, not the first one to come.
        std::int32_t lastAlarmId = 0;
        {
            auto prepared = connection->prepareCachedStatement(
                statements.getStatement(dbc::sqlStatement<"INGESTION_CYCLE_LAST_ALARM_ID">()));
            auto rows = prepared->executeQuery();
            if (rows && rows->next())
                lastAlarmId = rows->getInt32(0);
        }
        auto prepared =
            connection->prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INGESTION_CYCLE_BEGIN">()));
        prepared->setInt32(0, computerId);
        // Reserving zero ids uses none up: it only tells where the cycle's own ids will start.
        prepared->setInt64(1, IdAllocator::events().reserve(0));
        prepared->setInt64(2, IdAllocator::processes().reserve(0));
        prepared->setInt32(3, lastAlarmId);
        prepared->executeUpdate();
    });
}

// The records and the end of the cycle share one transaction. Were they apart, a crash in between
// could leave bundles recorded as stored while their cycle is still open, and recover would then
// delete their rows without the bundles being processed again.
void SqlCycleLedger::completeCycle(std::int32_t computerId, const std::vector<std::u16string>& bundles)
{
    m_retry.retrySqlTransaction([&](dbc::Connection* connection) {
        const dbc::ISqlStatementsHandler& statements = m_retry.statements();
        auto record =
            connection->prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INGESTION_BUNDLE_RECORD">()));
        for (const std::u16string& name : bundles)
        {
            // A bundle without a name could not be told apart from another one later, so it gets
            // no record.
            if (name.empty())
                continue;
            const std::string key = bundleKey(name);
            const std::string text = utils::toUtf8(name);
            // The name is stored beside its key because storedBundles has to give names back, and
            // a digest cannot be turned into one.
            record->setBytes(0, key.data(), key.size());
            record->setBytes(1, text.data(), text.size());
            record->setInt32(2, computerId);
            record->executeUpdate();
        }
        auto end =
            connection->prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INGESTION_CYCLE_END">()));
        end->setInt32(0, computerId);
        end->executeUpdate();
    });
}

// Ends the cycle but leaves what it stored in place. With the marks gone, a later rollbackCycle or
// recover no longer finds those rows; use rollbackCycle to remove them.
void SqlCycleLedger::abandonCycle(std::int32_t computerId)
{
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        auto end = connection->prepareCachedStatement(
            m_retry.statements().getStatement(dbc::sqlStatement<"INGESTION_CYCLE_END">()));
        end->setInt32(0, computerId);
        end->executeUpdate();
    });
}

// False means that the computer had no open cycle and nothing was touched; true is returned only
// after undoCycle has come back.
bool SqlCycleLedger::rollbackCycle(std::int32_t computerId)
{
    const std::optional<Cycle> open = openCycle(computerId);
    if (!open)
        return false;
    undoCycle(*open);
    return true;
}

// Without the clearing callable, a retry after a partly read result would list the same cycles
// twice.
std::vector<SqlCycleLedger::Cycle> SqlCycleLedger::openCycles()
{
    std::vector<Cycle> cycles;
    m_retry.retrySqlCall(
        [&](dbc::Connection* connection) {
            auto rows = connection
                            ->prepareCachedStatement(
                                m_retry.statements().getStatement(dbc::sqlStatement<"INGESTION_CYCLE_LIST">()))
                            ->executeQuery();
            // Cycle is filled by position, so the statement's columns must come as computer, first
            // event, first process and last alarm. A null result counts as no open cycles.
            while (rows && rows->next())
                cycles.push_back(Cycle{rows->getInt32(0), rows->getInt64(1), rows->getInt64(2), rows->getInt32(3)});
        },
        [&] { cycles.clear(); });
    return cycles;
}

std::optional<SqlCycleLedger::Cycle> SqlCycleLedger::openCycle(std::int32_t computerId)
{
    // One row per computer whose cycle is in flight: few enough to read them all.
    for (const Cycle& cycle : openCycles())
        if (cycle.computerId == computerId)
            return cycle;
    return std::nullopt;
}

// Each name is a statement of its own and no transaction is asked for, since the records do not
// depend on each other.
void SqlCycleLedger::forgetBundles(const std::vector<std::u16string>& bundles)
{
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        auto forget = connection->prepareCachedStatement(
            m_retry.statements().getStatement(dbc::sqlStatement<"INGESTION_BUNDLE_FORGET">()));
        for (const std::u16string& name : bundles)
        {
            if (name.empty())
                continue;
            const std::string key = bundleKey(name);
            forget->setBytes(0, key.data(), key.size());
            forget->executeUpdate();
        }
    });
}

// The undo comes before the read. The bundles of an undone cycle are missing from the result,
// because completeCycle records them only together with the cycle's end, and so the caller can
// tell that they need processing. The loop runs over a list read beforehand, so the rows that
// undoCycle removes do not disturb it.
std::unordered_set<std::u16string> SqlCycleLedger::recover()
{
    for (const Cycle& cycle : openCycles())
        undoCycle(cycle);
    return storedBundles();
}

// Clearing before a retry matters even for a set: a name read by the failed attempt might have
// been forgotten since.
std::unordered_set<std::u16string> SqlCycleLedger::storedBundles()
{
    std::unordered_set<std::u16string> stored;
    m_retry.retrySqlCall(
        [&](dbc::Connection* connection) {
            auto rows = connection
                            ->prepareCachedStatement(
                                m_retry.statements().getStatement(dbc::sqlStatement<"INGESTION_BUNDLE_LIST">()))
                            ->executeQuery();
            while (rows && rows->next())
                stored.insert(utils::toWideReplacing(rows->getString(0)));
        },
        [&] { stored.clear(); });
    return stored;
}

// First reads which columns refer to the cycle's rows, then deletes everything in one transaction.
// If that fails, the cycle is still open with its marks, and the undo can be repeated from the
// start.
void SqlCycleLedger::undoCycle(const Cycle& cycle)
{
    struct Dependent
    {
        std::string table;
        std::string column;
    };
    std::vector<Dependent> dependents;
    m_retry.retrySqlCall(
        [&](dbc::Connection* connection) {
            auto rows = connection
                            ->prepareCachedStatement(
                                m_retry.statements().getStatement(dbc::sqlStatement<"INGESTION_UNDO_TABLES">()))
                            ->executeQuery();
            while (rows && rows->next())
                dependents.push_back(Dependent{rows->getString(0), rows->getString(1)});
        },
        [&] { dependents.clear(); });

    // Declared outside the lambda for the message at the end, hence the reset before a retry.
    std::uint64_t events = 0;
    std::uint64_t processes = 0;
    std::uint64_t alarms = 0;
    m_retry.retrySqlTransaction(
        [&](dbc::Connection* connection) {
            const dbc::ISqlStatementsHandler& statements = m_retry.statements();
            // The undo statements share one parameter order, the computer and then the mark, and
            // give back the number of rows removed.
            const auto run = [&](const dbc::SqlRequest& request, std::int64_t first) {
                auto prepared = connection->prepareStatement(request);
                prepared->setInt32(0, cycle.computerId);
                prepared->setInt64(1, first);
                return prepared->executeUpdate();
            };
            // Rows that point at the cycle's rows go first, while the joins still find them.
            for (const Dependent& dependent : dependents)
            {
                // A table or column name cannot be a bound parameter, so it becomes part of the
                // statement's text as an SqlIdentifier.
                const dbc::SqlIdentifier table(dependent.table);
                const dbc::SqlIdentifier column(dependent.column);
                // The column's name picks the statement and the mark. For an "eventId" column and
                // a cycle with firstEventId 501, the value bound is 501. A name other than the
                // first two is taken for a process column, so a new kind of reference needs its
                // own branch.
                if (dependent.column == "alarm_id")
                    run(statements.formatStatement(dbc::sqlStatement<"INGESTION_UNDO_ALARM_ROWS">(), table, column),
                        cycle.lastAlarmId);
                else if (dependent.column == "eventId")
                    run(statements.formatStatement(dbc::sqlStatement<"INGESTION_UNDO_EVENT_ROWS">(), table, column),
                        cycle.firstEventId);
                else
                    run(statements.formatStatement(dbc::sqlStatement<"INGESTION_UNDO_PROCESS_ROWS">(), table, column),
                        cycle.firstProcessId);
            }
            // Only these three counts are reported; those of the dependent rows are dropped.
            alarms = run(statements.getStatement(dbc::sqlStatement<"INGESTION_UNDO_ALARMS">()), cycle.lastAlarmId);
            events = run(statements.getStatement(dbc::sqlStatement<"INGESTION_UNDO_EVENTS">()), cycle.firstEventId);
            processes =
                run(statements.getStatement(dbc::sqlStatement<"INGESTION_UNDO_PROCESSES">()), cycle.firstProcessId);
            // Ending the cycle inside the transaction ties the loss of the marks to the removal of
            // the rows.
            auto end =
                connection->prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INGESTION_CYCLE_END">()));
            end->setInt32(0, cycle.computerId);
            end->executeUpdate();
        },
        [&] { events = processes = alarms = 0; });
    // Reached only after the transaction call has returned, so the counts are those of its last
    // attempt.
    m_reporting.info("Removed what an interrupted processing cycle of computer {} stored ({} events, {} processes, "
                     "{} alarms): its bundles are processed again",
                     cycle.computerId, events, processes, alarms);
}

}  // namespace eventwriter
