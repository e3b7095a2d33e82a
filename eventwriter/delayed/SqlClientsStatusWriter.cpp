/*
 * Collects daily event totals and the latest status of each client in memory, then writes both in
 * one complete() call. The recording methods may run on several threads: the days are guarded by
 * one mutex and the statuses by another, so the two kinds of updates do not wait for each other.
 * complete() first makes sure of a connection, then swaps both maps out and writes from its own
 * copies under the retry helper. The days are written by the base class, the statuses through a
 * temporary table and one update statement.
 */
#include "eventwriter/delayed/SqlClientsStatusWriter.h"

#include <algorithm>
#include <utility>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/sql/TempTableHandler.h"
#include "eventwriter/SqlWriterRetry.h"
#include "eventwriter/delayed/DelayedWriteGuard.h"

namespace eventwriter
{

namespace
{
// The order must match the writes in saveClientsStatusInDb(), which puts out one value for each of
// these eight columns.
constexpr const char* kSqlClientsStatusWriterColumns =
    "clientId, lastEventTime, stampTime, pingTime, statusValue, statusNumber1, statusNumber2, statusNumber3";

// A time that was not recorded since the last swap goes out as null, so the row still has a value
// in every column.
void sqlClientsStatusWriterTime(dbc::SqlBulkSerializer& serializer, const std::optional<utils::TimePoint>& time)
{
    if (!time)
    {
        serializer.writeNull(dbc::BulkColumnType_DateTime);
        return;
    }
    serializer.setDateTime(*time);
    serializer.writeDateTime(true);
}

void sqlClientsStatusWriterNumber(dbc::SqlBulkSerializer& serializer, const std::optional<std::int32_t>& number)
{
    if (number)
        serializer.writeInt(*number, 4, true);
    else
        serializer.writeNull(dbc::BulkColumnType_Int32);
}

}  // namespace

SqlClientsStatusWriter::SqlClientsStatusWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                                               dbc::IConnectionManager& connectionManager,
                                               const utils::ConfigurationManager* configuration,
                                               utils::ITimeSource& time, dbc::RetryOptions retryOptions)
    : dbc::SqlDailyEventsWriter(0),
      m_reporting(reporting),
      m_statements(statements),
      m_connectionManager(connectionManager),
      m_configuration(configuration),
      m_time(time),
      m_retryOptions(std::move(retryOptions))
{
}

void SqlClientsStatusWriter::addDailyEvents(std::int64_t day, std::pair<std::int64_t, std::int64_t> counters)
{
    std::lock_guard lock(m_daysMutex);
    dbc::SqlDailyEventsWriter::add(utils::TimePoint(utils::Ticks(day)), counters.first, counters.second);
}

// The caller must hold m_statusMutex and keep it while using the result: the reference points into
// m_statuses, which complete() swaps out under that lock.
SqlClientsStatusWriter::Status& SqlClientsStatusWriter::record(std::int32_t computerId)
{
    auto [it, created] = m_statuses.try_emplace(computerId);
    if (created)
        it->second.computerId = computerId;
    return it->second;
}

void SqlClientsStatusWriter::stampNow(std::int32_t computerId)
{
    // The clock is read before locking, which keeps the locked part down to the map update.
    const utils::TimePoint now = m_time.now();
    std::lock_guard lock(m_statusMutex);
    record(computerId).stampTime = now;
}

void SqlClientsStatusWriter::stampPing(std::int32_t computerId)
{
    const utils::TimePoint now = m_time.now();
    std::lock_guard lock(m_statusMutex);
    record(computerId).pingTime = now;
}

void SqlClientsStatusWriter::updateLastEventTime(std::int32_t computerId, utils::TimePoint time)
{
    std::lock_guard lock(m_statusMutex);
    Status& status = record(computerId);
    // Events may be reported out of order, so only a later time replaces the stored one: after
    // 12:05, a report of 12:03 changes nothing.
    status.lastEventTime = status.lastEventTime ? std::max(*status.lastEventTime, time) : time;
}

void SqlClientsStatusWriter::setStatusValue(std::int32_t computerId, std::int64_t value)
{
    std::lock_guard lock(m_statusMutex);
    record(computerId).statusValue = value;
}

void SqlClientsStatusWriter::setStatusNumbers(std::int32_t computerId, std::int32_t first, std::int32_t second,
                                              std::int32_t third)
{
    // Zero means no value here. A call with 5, 0, 7 stores 5, nothing and 7, and it also clears a
    // second number set by an earlier call, because all three fields are assigned each time.
    auto present = [](std::int32_t value) { return value != 0 ? std::optional<std::int32_t>(value) : std::nullopt; };
    std::lock_guard lock(m_statusMutex);
    Status& status = record(computerId);
    status.statusNumber1 = present(first);
    status.statusNumber2 = present(second);
    status.statusNumber3 = present(third);
}

void SqlClientsStatusWriter::complete()
{
    // The connection request has to stay ahead of the swaps: if it throws, both maps are still in
    // the members and later calls keep adding to them.
    eventwriter::runDelayedWrite(
        m_reporting, "UpdateClientsStatus: Unknown error occurred when trying to update clients status", [&] {
            // While no connection can be had, the figures stay to be written next time.
            m_connectionManager.getConnection(SqlWriterRetry::kMaxAttempts);
            // Taken out once, before the first attempt: an attempt that fails must leave the
            // next one the same data to write.
            Days days;
            StatusMap statuses;
            {
                // The two locks are taken one after the other, never together, and each is held
                // only for a swap. Figures recorded after their swap go into the emptied member
                // map and wait for the next complete().
                std::lock_guard lock(m_daysMutex);
                days.swap(m_days);
            }
            {
                std::lock_guard lock(m_statusMutex);
                statuses.swap(m_statuses);
            }
            // Declared outside the retried function so that its value survives from one attempt to
            // the next. If the first attempt writes the days and then fails on the statuses, the
            // second finds true here and repeats only the statuses.
            bool daysWritten = false;
            SqlWriterRetry retry(m_reporting, m_connectionManager, m_statements, m_retryOptions);
            retry.retrySqlCall([&](dbc::Connection* connection) {
                // The days go in one transaction of their own; once committed, a later attempt
                // must not add them a second time.
                if (!daysWritten)
                {
                    write(days, *connection, m_statements);
                    // Set only after write() has returned, so days whose write threw are tried
                    // again.
                    daysWritten = true;
                }
                saveClientsStatusInDb(*connection, statuses);
            });
        });
}

void SqlClientsStatusWriter::saveClientsStatusInDb(dbc::Connection& connection, const StatusMap& statuses) const
{
    // The table is made anew on the connection handed to each attempt, so a retry does not depend
    // on what a failed attempt left behind.
    auto table = sql_common::createTempTable(
        m_reporting, m_statements.getStatement(dbc::sqlStatement<"CLIENTS_STATUS_TEMP_TABLE_COLUMNS">()).text,
        m_statements, "clients_status_tmp", connection, true);
    dbc::BulkLoadFile file(m_statements, m_configuration);
    file.write([&](dbc::SqlBulkSerializer* serializer) {
        // The map is only read, never changed, which lets every attempt send the same rows.
        for (const auto& [id, status] : statuses)
        {
            serializer->writeInt(status.computerId, 4, false);
            sqlClientsStatusWriterTime(*serializer, status.lastEventTime);
            sqlClientsStatusWriterTime(*serializer, status.stampTime);
            sqlClientsStatusWriterTime(*serializer, status.pingTime);
            if (status.statusValue)
                serializer->writeInt(*status.statusValue, 8, true);
            else
                serializer->writeNull(dbc::BulkColumnType_Int64);
            sqlClientsStatusWriterNumber(*serializer, status.statusNumber1);
            sqlClientsStatusWriterNumber(*serializer, status.statusNumber2);
            sqlClientsStatusWriterNumber(*serializer, status.statusNumber3);
            serializer->endRow();
        }
        return true;
    });
    file.loadIntoTable(&connection, table->tableName(), kSqlClientsStatusWriterColumns);
    // Runs after the load, since the update statement takes its rows from the temporary table
    // named here.
    connection.createStatement()->executeUpdate(m_statements.formatStatement(
        dbc::sqlStatement<"UPDATE_CLIENTS_STATUS">(), dbc::SqlIdentifier(table->tableName())));
}

dbc::SqlDailyEventsWriter::Days SqlClientsStatusWriter::dailyTotals() const
{
    std::lock_guard lock(m_daysMutex);
    // Returns a copy made under the lock, holding only the days not yet taken out by complete().
    return m_days;
}

std::optional<SqlClientsStatusWriter::Status> SqlClientsStatusWriter::status(std::int32_t computerId) const
{
    std::lock_guard lock(m_statusMutex);
    auto it = m_statuses.find(computerId);
    if (it == m_statuses.end())
        return std::nullopt;
    // Also a copy, so the caller can read it without the lock. A client with nothing recorded
    // since the last swap gives an empty result, even if its status was written before.
    return it->second;
}

}  // namespace eventwriter
