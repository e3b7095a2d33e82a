/*
 * Narrows a translated rule to the events or processes a task wants, by adding conditions and
 * joins to the plan's query parts. Most limits on ids and clients go to the process parts in
 * processes mode and to the event parts otherwise, while the limits on event ids, times and
 * opcodes go to the event parts in every mode. Nothing runs here: the calls only collect text and
 * return the plan, so they can be chained.
 */
#include "rules/sql/RuleSqlPlan.h"

#include <ctime>
#include <optional>
#include <string>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "db/access/DataAccessTime.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

namespace rule_sql_plan_detail
{

// The process conditions form the alias event_processes from this word. limitToSearchAccess spells
// that alias out in full, so a change here has to be repeated there.
constexpr const char* kProcessWord = "event";
constexpr const char* kRemovedClients = "SELECT client_id FROM clients WHERE removed = 1";

// Times before 1970 cannot be stored; they narrow to the earliest stored second.
std::tm utcFields(utils::TimePoint time)
{
    std::optional<std::tm> fields = da::toUtcTm(time);
    if (fields)
        return *fields;
    const std::time_t epoch = 0;
    std::tm start{};
    ::gmtime_r(&epoch, &start);
    return start;
}

}  // namespace rule_sql_plan_detail

// Reporting is held by pointer and not owned, so it has to outlive the plan and every copy made of
// it.
RuleSqlPlan::RuleSqlPlan(IReporting& reporting, std::int32_t mode) : m_reporting(&reporting), m_mode(mode) {}

RuleSqlPlan& RuleSqlPlan::limitProcessIds(std::int64_t first, std::int64_t last)
{
    if (m_mode != SqlTranslationMode_Processes)
        return limitEventIds(first, last);
    m_processParts.addCondition(
        fmt::format("{}_processes.processId BETWEEN {} AND {}", rule_sql_plan_detail::kProcessWord, first, last));
    return *this;
}

RuleSqlPlan& RuleSqlPlan::limitEventIds(std::int64_t first, std::int64_t last)
{
    // BETWEEN includes both ends, so neighbouring chunks must not share an id: 1 to 1000 is
    // followed by 1001 to 2000.
    m_eventsParts.addCondition(fmt::format("events.eventId BETWEEN {} AND {}", first, last));
    return *this;
}

RuleSqlPlan& RuleSqlPlan::limitTimeRange(utils::TimePoint from, utils::TimePoint to)
{
    // The pattern is put together once; only the two times change between calls.
    static const std::string pattern = [] {
        std::string text = "events.timestamp BETWEEN {0} AND {0}";
        const std::string time = "'{:%Y-%m-%d %H:%M:%S}'";
        // Both "{0}" markers become automatic placeholders, so the first takes the start time and
        // the second the end time. The search resumes behind the inserted text, and no numbered
        // marker may remain, since fmt rejects a mix of numbered and automatic placeholders.
        for (auto at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + time.size()))
            text.replace(at, 3, time);
        return text;
    }();
    // The fields carry whole seconds only, so any fraction in either bound is dropped.
    m_eventsParts.addCondition(
        fmt::format(fmt::runtime(pattern), rule_sql_plan_detail::utcFields(from), rule_sql_plan_detail::utcFields(to)));
    return *this;
}

RuleSqlPlan& RuleSqlPlan::excludeProcessEventOpcodes()
{
    // The stored opcodes of process starts and ends, which the process rows already stand for.
    m_eventsParts.addCondition(fmt::format("events.opcode NOT IN ({}, {}, {}, {})", 1, 2, 3, 4));
    return *this;
}

RuleSqlPlan& RuleSqlPlan::limitToSearchAccess(std::int64_t taskId)
{
    const bool processes = m_mode == SqlTranslationMode_Processes;
    SqlQueryParts& parts = processes ? m_processParts : m_eventsParts;
    const std::string client = processes ? "event_processes.clientId" : "events.client";
    parts.addJoin(
        SqlJoinBuilder("background_task_search_access", ESqlJoinType::Left).on("bgts_groupId", client).build());
    // Rows without a matching access entry have NULL here and fail the test, so the left join ends
    // up keeping only clients the task may search.
    parts.addCondition(fmt::format("background_task_search_access.bgts_taskId = {}", taskId));
    return *this;
}

RuleSqlPlan& RuleSqlPlan::limitToClient(std::int32_t clientId)
{
    if (m_mode == SqlTranslationMode_Processes)
        m_processParts.addCondition(
            fmt::format("{}_processes.clientId = {}", rule_sql_plan_detail::kProcessWord, clientId));
    else
        m_eventsParts.addCondition(fmt::format("events.client = {}", clientId));
    return *this;
}

// The table needs a groupId column and must exist when the statement runs, because the subquery is
// read by the database at that point.
RuleSqlPlan& RuleSqlPlan::limitToClientsIn(std::string_view tableName)
{
    if (m_mode == SqlTranslationMode_Processes)
        m_processParts.addCondition(fmt::format("{}_processes.clientId IN (SELECT groupId FROM {})",
                                                rule_sql_plan_detail::kProcessWord, tableName));
    else
        m_eventsParts.addCondition(fmt::format("events.client IN (SELECT groupId FROM {})", tableName));
    return *this;
}

RuleSqlPlan& RuleSqlPlan::excludeRemovedClients()
{
    if (m_mode == SqlTranslationMode_Processes)
        m_processParts.addCondition(fmt::format("{}_processes.clientId NOT IN ({})", rule_sql_plan_detail::kProcessWord,
                                                rule_sql_plan_detail::kRemovedClients));
    else
        m_eventsParts.addCondition(fmt::format("events.client NOT IN ({})", rule_sql_plan_detail::kRemovedClients));
    return *this;
}

RuleSqlPlan& RuleSqlPlan::collapseToFirstEventPerProcess()
{
    // Replaces the selected column with the lowest event id of each group: events 12, 15 and 19 of
    // one process yield 12. Call it once per plan, since each call appends another GROUP BY.
    m_eventsParts.trailingClauses.push_back("GROUP BY events.process");
    m_eventsParts.columnAlias = "eventId";
    m_eventsParts.columnExpression = "MIN(events.eventId)";
    return *this;
}

}  // namespace rules
