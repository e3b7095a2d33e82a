#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/utils/Ticks.h"

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace dbc
{

// Per-day counters kept between flushes and merged into the stored counts by UPDATE_DAILY_EVENTS; the
// days of one write are stored in one transaction.
// first: stored items, second: all items.
class SqlDailyEventsWriter
{
public:
    using Counters = std::pair<std::int64_t, std::int64_t>;
    // Start of a UTC day in ticks -> counters.
    using Days = std::unordered_map<std::int64_t, Counters>;

    explicit SqlDailyEventsWriter(std::int32_t number) : m_number(number) {}
    virtual ~SqlDailyEventsWriter() = default;

    // Adds to the day of the time (floored to a UTC day).
    void add(utils::TimePoint time, std::int64_t first, std::int64_t second);
    // Writes every day; the counts stay.
    void writeAll(dbc::Connection& connection, const ISqlStatementsHandler& statements);
    // Writes every day, then hands the counts over and starts empty. On an error the counts stay.
    Days writeAndTake(dbc::Connection& connection, const ISqlStatementsHandler& statements);

    const Days& days() const noexcept { return m_days; }
    static std::int64_t dayStart(utils::TimePoint time) noexcept;

protected:
    void write(const Days& days, dbc::Connection& connection, const ISqlStatementsHandler& statements) const;

    std::int32_t m_number;
    Days m_days;
};

// The same for counters that several threads add to; the mutex is never held while writing.
class SqlDailyEventsSyncWriter : public SqlDailyEventsWriter
{
public:
    using SqlDailyEventsWriter::SqlDailyEventsWriter;

    void add(utils::TimePoint time, std::int64_t first, std::int64_t second);
    // Takes the counts out under the mutex, then writes them. On an error the taken counts are added
    // back, so nothing counted is lost.
    void flush(dbc::Connection& connection, const ISqlStatementsHandler& statements);

private:
    std::mutex m_mutex;
};

}  // namespace dbc
