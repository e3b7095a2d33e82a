/*
 * Counts calls, time and errors per statement number and turns the counts into reports. Executions
 * are added to a fixed array with one record per number; mergeInto() adds one collector's records
 * to another's, and buildReport() copies them out, then sorts and trims the copy. One mutex per
 * collector guards the records and the period's start. A record's index always equals its
 * statementId, and a record without calls is treated as empty throughout.
 */
#include "db/decorators/StatementsStatisticsCollector.h"

#include <algorithm>
#include <thread>

#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"

namespace dbc
{

namespace
{

// Leaves statementId in place, since mergeInto() uses it as the index into the target. The caller
// holds the mutex.
void clearRecord(StatementStatistics& record)
{
    record.calls = 0;
    record.totalTime = 0;
    record.errors = 0;
    record.errorDetails.clear();
}

}  // namespace

StatementsStatisticsCollector::StatementsStatisticsCollector(utils::ITimeSource& time)
    : m_time(&time), m_periodStart(time.now())
{
    for (std::int32_t i = 0; i < kSqlStatementCount; ++i)
        m_records[static_cast<std::size_t>(i)].statementId = i;
}

StatementStatistics& StatementsStatisticsCollector::countCall(std::int32_t statementId, std::int64_t duration)
{
    if (!validNumber(statementId))
        statementId = 0;
    auto& record = m_records[static_cast<std::size_t>(statementId)];
    ++record.calls;
    record.totalTime += duration;
    return record;
}

void StatementsStatisticsCollector::addExecution(std::int32_t statementId, std::int64_t duration)
{
    std::lock_guard lock(m_mutex);
    countCall(statementId, duration);
}

// A failure is counted as a call as well, with its duration, so a record with errors is never
// skipped as empty.
void StatementsStatisticsCollector::addFailedExecution(std::int32_t statementId, std::int64_t duration,
                                                       const SQLException& error)
{
    std::lock_guard lock(m_mutex);
    auto& record = countCall(statementId, duration);
    ++record.errors;
    auto [entry, created] = record.errorDetails.try_emplace(error.getErrorCode(), 0, std::string());
    ++entry->second.first;
    // The text is built only for the first failure with a code; later ones just raise the count.
    if (created)
        entry->second.second = error.describe(false);
}

void StatementsStatisticsCollector::mergeInto(StatementsStatisticsCollector& target, bool resetSource)
{
    // Merging with itself would lock the same mutex twice and double the counts.
    if (&target == this)
        return;
    // Two merges with opposite roles must not deadlock: hold one, try the other, and on failure start
    // over from the other side.
    std::unique_lock<std::mutex> mine(m_mutex, std::defer_lock);
    std::unique_lock<std::mutex> theirs(target.m_mutex, std::defer_lock);
    for (bool sourceFirst = true;; sourceFirst = !sourceFirst)
    {
        auto& first = sourceFirst ? mine : theirs;
        auto& second = sourceFirst ? theirs : mine;
        first.lock();
        if (second.try_lock())
            break;
        // Released before yielding, so that a merge in the other direction can get both locks and
        // finish.
        first.unlock();
        std::this_thread::yield();
    }

    for (auto& source : m_records)
    {
        if (source.calls <= 0)
            continue;
        auto& into = target.m_records[static_cast<std::size_t>(source.statementId)];
        into.calls += source.calls;
        into.totalTime += source.totalTime;
        into.errors += source.errors;
        for (const auto& [code, detail] : source.errorDetails)
        {
            // A code the target already has keeps its own description and only the counts add up,
            // 2 and 3 to 5; a new code brings the source's description along.
            auto [entry, created] = into.errorDetails.try_emplace(code, 0, detail.second);
            entry->second.first += detail.first;
        }
        // Cleared while both locks are still held, so no execution can slip in between the copy
        // and the clearing. The period's start is left alone; reset() is what moves it.
        if (resetSource)
            clearRecord(source);
    }
}

void StatementsStatisticsCollector::reset()
{
    std::lock_guard lock(m_mutex);
    for (auto& record : m_records)
        if (record.calls > 0)
            clearRecord(record);
    m_periodStart = m_time->now();
}

// Adds to the report's rows and totals instead of replacing them, so the caller passes a fresh
// report to get this collector alone.
void StatementsStatisticsCollector::collect(StatementsStatisticsReport& report)
{
    report.rows.reserve(kSqlStatementCount);
    std::lock_guard lock(m_mutex);
    for (const auto& record : m_records)
    {
        if (record.calls <= 0)
            continue;
        report.rows.push_back(record);
        report.totalCalls += record.calls;
        report.totalTime += record.totalTime;
        report.totalErrors += record.errors;
    }
}

utils::TimePoint StatementsStatisticsCollector::periodStart()
{
    std::lock_guard lock(m_mutex);
    return m_periodStart;
}

// Takes no lock itself: periodStart() and collect() each lock the mutex, which is not recursive.
// The rest works on the copied rows.
StatementsStatisticsReport StatementsStatisticsCollector::buildReport(const ReportLimits& limits)
{
    StatementsStatisticsReport report;
    report.periodStart = periodStart();
    collect(report);

    auto& rows = report.rows;
    // Number 0 leaves the rows but not the totals, so its counts end up in the remainder.
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [](const StatementStatistics& r) { return r.statementId == 0; }),
        rows.end());
    std::sort(rows.begin(), rows.end(),
              [](const StatementStatistics& a, const StatementStatistics& b) { return a.totalTime > b.totalTime; });
    if (limits.limitRows && limits.maxRows < rows.size())
        rows.resize(limits.maxRows);
    if (limits.limitTimeShare && limits.maxTimePercentage < 100)
    {
        const double limit =
            static_cast<double>(report.totalTime) * static_cast<double>(limits.maxTimePercentage) / 100.0;
        double sum = 0;
        std::size_t keep = 0;
        // Keeps the longest rows while their sum stays within the share. With a total of 1000 and
        // 80 percent the limit is 800: rows of 500, 250 and 200 add up to 500, 750 and 950, so two
        // are kept and the remainder holds 250. If the first row alone exceeds the limit, none is
        // kept.
        for (; keep < rows.size(); ++keep)
        {
            sum += static_cast<double>(rows[keep].totalTime);
            if (sum > limit)
                break;
        }
        rows.resize(keep);
    }

    StatementStatistics remainder;
    remainder.calls = report.totalCalls;
    remainder.totalTime = report.totalTime;
    remainder.errors = report.totalErrors;
    for (const auto& row : rows)
    {
        remainder.calls -= row.calls;
        remainder.totalTime -= row.totalTime;
        remainder.errors -= row.errors;
    }
    // Added after trimming, even when it is all zeros, so the report can have one row more than
    // maxRows, and the rows always add up to the totals.
    rows.push_back(std::move(remainder));
    return report;
}

}  // namespace dbc
