#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/access/ConnectionSupplier.h"
#include "db/access/SearchResultRow.h"
#include "rules/sql/RuleSqlPlan.h"
#include "tasks/search/IdRange.h"
#include "tasks/search/SearchServices.h"

class IReporting;
namespace dbc
{
class Connection;
class ISqlStatementsHandler;
}  // namespace dbc

namespace da
{
class IEventSearchData;
struct SearchTaskInfo;
}  // namespace da
namespace rules
{
class IEngine;
}

namespace tasks
{

class SearchActionsComplexConsumer;

// The rule translated for a search over stored events, and what its statements select.
struct SqlSearchPlan
{
    rules::RuleSqlPlan plan;
    bool processes = false;
    bool perEventOperation = false;
};

// An advanced search: the user's rule condition loaded into a rule engine of the search's own, evaluated
// over slices of the stored events' ids, in the database when the rule translates into SQL and in the
// server otherwise.
class AdvancedSearch
{
public:
    struct Outcome
    {
        bool finished = true;
        bool failed = false;
    };

    AdvancedSearch(IReporting& reporting, const SearchServices& services, const dbc::ISqlStatementsHandler& statements,
                   std::unique_ptr<rules::IEngine> engine, std::optional<SqlSearchPlan> plan,
                   std::vector<std::uint8_t> opcodes, std::int32_t taskId);
    ~AdvancedSearch();

    // One slice [position, position + batchSize) of the range: its matches go into the connection's search
    // buffer, the record's position and progress move on. data runs on that same connection.
    Outcome runBatch(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData& data, IdRange& range,
                     da::SearchTaskInfo& record, std::int64_t batchSize);

    bool usesSql() const { return m_plan.has_value(); }
    // The SQL statements select processes rather than events.
    bool selectsProcesses() const { return m_plan && m_plan->processes; }

    // Rows of the SQL path reduced to the first match of each process (kept for the whole search), every
    // match for a per-event rule; the events of opcodes 201 and 203 bring the event before them along.
    static std::vector<da::SearchResultRow>
    reduceSqlRows(const std::vector<std::int64_t>& eventIds, const std::vector<std::int64_t>& processIds,
                  const std::vector<std::int32_t>& opcodes, bool perEventOperation,
                  std::unordered_set<std::int64_t>& reported, std::int32_t taskId);

private:
    std::vector<da::SearchResultRow> runSqlBatch(const std::shared_ptr<dbc::Connection>& connection,
                                                 da::IEventSearchData& data, std::int64_t first, std::int64_t last);
    std::vector<da::SearchResultRow> runEngineBatch(std::int64_t first, std::int64_t last);

    IReporting& m_reporting;
    SearchServices m_services;
    const dbc::ISqlStatementsHandler& m_statements;
    std::unique_ptr<rules::IEngine> m_engine;
    std::unique_ptr<SearchActionsComplexConsumer> m_consumer;
    std::optional<SqlSearchPlan> m_plan;
    std::vector<std::uint8_t> m_opcodes;
    std::unordered_set<std::int64_t> m_reportedProcesses;
    std::int32_t m_taskId;
};

// The advanced search of the definition's rule text, or none when the rule does not load (the record's
// outcome is then "failed" and the reason logged). The rule is translated on connection's connection.
std::unique_ptr<AdvancedSearch> createAdvancedSearch(IReporting& reporting, const SearchServices& services,
                                                     const dbc::ISqlStatementsHandler& statements,
                                                     const da::ConnectionSupplier& connection,
                                                     da::SearchTaskInfo& record, const std::string& text);

}  // namespace tasks
