/*
 * Sums two counters per UTC day in memory and writes them to the database as one update per day.
 * add collects into m_days, and write sends a set of days in a single transaction. The plain
 * writer does no locking; the sync writer guards m_days with a mutex and holds it only for memory
 * work, not while the database is busy.
 */
#include "db/bulk/SqlDailyEventsWriter.h"

#include <ctime>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlTransaction.h"

namespace dbc
{

std::int64_t SqlDailyEventsWriter::dayStart(utils::TimePoint time) noexcept
{
    const std::int64_t ticks = time.time_since_epoch().count();
    std::int64_t day = ticks / utils::kTicksPerDay;
    // Division rounds toward zero, so a time before 1970 needs one day less: tick -1 gives day 0
    // at first and belongs to day -1. An exact midnight is left alone.
    if (ticks % utils::kTicksPerDay != 0 && ticks < 0)
        --day;
    return day * utils::kTicksPerDay;
}

void SqlDailyEventsWriter::add(utils::TimePoint time, std::int64_t first, std::int64_t second)
{
    Counters& counters = m_days[dayStart(time)];
    counters.first += first;
    counters.second += second;
}

void SqlDailyEventsWriter::write(const Days& days, dbc::Connection& connection,
                                 const ISqlStatementsHandler& statements) const
{
    if (days.empty())
        return;
    // All days or none: a failure half-way must not leave some days counted that the next attempt
    // would count again. The writer has no sink of its own: a failed rollback is not logged.
    dbc::SqlTransaction transaction(statements, connection, DummyIReporting::instance());
    auto statement = connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"UPDATE_DAILY_EVENTS">()));
    for (const auto& [day, counters] : days)
    {
        statement->setInt32(0, m_number);
        const std::time_t seconds = static_cast<std::time_t>(day / utils::kTicksPerSecond);
        std::tm tm{};
        if (::gmtime_r(&seconds, &tm))
            statement->setDateTime(1, tm, dbc::DateTimeKind_Date);
        else
            statement->setNull(1);  // no calendar date: the statement refuses the row
        // The statement takes the second counter before the first.
        statement->setInt64(2, counters.second);
        statement->setInt64(3, counters.first);
        statement->executeUpdate();
    }
    transaction.commit();
}

void SqlDailyEventsWriter::writeAll(dbc::Connection& connection, const ISqlStatementsHandler& statements)
{
    write(m_days, connection, statements);
}

SqlDailyEventsWriter::Days SqlDailyEventsWriter::writeAndTake(dbc::Connection& connection,
                                                              const ISqlStatementsHandler& statements)
{
    write(m_days, connection, statements);
    // Reached only after the commit: if write throws, m_days still holds the counts for another
    // attempt.
    Days taken;
    taken.swap(m_days);
    return taken;
}

void SqlDailyEventsSyncWriter::add(utils::TimePoint time, std::int64_t first, std::int64_t second)
{
    std::lock_guard lock(m_mutex);
    SqlDailyEventsWriter::add(time, first, second);
}

void SqlDailyEventsSyncWriter::flush(dbc::Connection& connection, const ISqlStatementsHandler& statements)
{
    Days taken;
    {
        // Taking the whole map leaves an empty one behind, so other threads can go on adding
        // during the write.
        std::lock_guard lock(m_mutex);
        taken.swap(m_days);
    }
    try
    {
        write(taken, connection, statements);
    }
    catch (...)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [day, counters] : taken)
        {
            // Added, not assigned, because add may have counted the same day meanwhile: 5 taken
            // and 2 new make 7.
            Counters& c = m_days[day];
            c.first += counters.first;
            c.second += counters.second;
        }
        throw;
    }
}

}  // namespace dbc
