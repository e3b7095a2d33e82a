#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "db/decorators/StatementStatistics.h"
#include "db/statements/ESqlStatement.h"

namespace utils
{
class ITimeSource;
}

namespace dbc
{

class SQLException;

// The counters of one connection, one record per statement number; also the manager's aggregates.
class StatementsStatisticsCollector
{
public:
    // The clock of the period's start; must outlive the collector.
    explicit StatementsStatisticsCollector(utils::ITimeSource& time);

    void addExecution(std::int32_t statementId, std::int64_t duration);
    void addFailedExecution(std::int32_t statementId, std::int64_t duration, const SQLException& error);
    // Adds this collector's records to the target; with resetSource this one is emptied.
    void mergeInto(StatementsStatisticsCollector& target, bool resetSource);
    void reset();
    void collect(StatementsStatisticsReport& report);
    // Rows sorted by total time (longest first), MISC left out, trimmed by the limits, and a last
    // remainder row (number 0) holding whatever the kept rows do not.
    StatementsStatisticsReport buildReport(const ReportLimits& limits);
    utils::TimePoint periodStart();

private:
    static bool validNumber(std::int32_t statementId) noexcept
    {
        return statementId >= 0 && statementId < kSqlStatementCount;
    }
    // The statement's record with one more call of that duration; a number outside the catalogue's range
    // is counted with the statements that have no name. The caller holds m_mutex.
    StatementStatistics& countCall(std::int32_t statementId, std::int64_t duration);

    std::array<StatementStatistics, kSqlStatementCount> m_records;
    utils::ITimeSource* m_time;
    utils::TimePoint m_periodStart;
    std::mutex m_mutex;
};

}  // namespace dbc
