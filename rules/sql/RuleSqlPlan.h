#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/utils/Ticks.h"
#include "rules/sql/AncestorChecks.h"
#include "rules/sql/ExclusionSqlPart.h"
#include "rules/sql/SqlQueryParts.h"

class IReporting;

namespace rules
{

class IRuleSqlStatement;
class ISqlTranslationContext;

// One rule with its active exclusions translated into query parts. A task narrows the plan once,
// then copies it for every chunk of ids it runs, builds the copy into statements and executes them.
class RuleSqlPlan
{
public:
    RuleSqlPlan(IReporting& reporting, std::int32_t mode);

    std::int32_t mode() const noexcept { return m_mode; }
    IReporting& reporting() const noexcept { return *m_reporting; }
    SqlQueryParts& eventsParts() noexcept { return m_eventsParts; }
    const SqlQueryParts& eventsParts() const noexcept { return m_eventsParts; }
    SqlQueryParts& processParts() noexcept { return m_processParts; }
    const SqlQueryParts& processParts() const noexcept { return m_processParts; }
    AncestorChecks& ancestorChecks() noexcept { return m_ancestorChecks; }
    const AncestorChecks& ancestorChecks() const noexcept { return m_ancestorChecks; }
    std::vector<ExclusionSqlPart>& exclusionParts() noexcept { return m_exclusionParts; }
    const std::vector<ExclusionSqlPart>& exclusionParts() const noexcept { return m_exclusionParts; }
    // The rule and its exclusions number their ancestor functions from one counter.
    std::int32_t takeAncestorFunctionNumber() noexcept { return m_ancestorFunctionCounter++; }

    // In the events mode the window applies to event ids.
    RuleSqlPlan& limitProcessIds(std::int64_t first, std::int64_t last);
    RuleSqlPlan& limitEventIds(std::int64_t first, std::int64_t last);
    // Stored event times are UTC.
    RuleSqlPlan& limitTimeRange(utils::TimePoint from, utils::TimePoint to);
    RuleSqlPlan& excludeProcessEventOpcodes();
    RuleSqlPlan& limitToSearchAccess(std::int64_t taskId);
    RuleSqlPlan& limitToClient(std::int32_t clientId);
    RuleSqlPlan& limitToClientsIn(std::string_view tableName);
    RuleSqlPlan& excludeRemovedClients();
    RuleSqlPlan& collapseToFirstEventPerProcess();

    // The statements that fill the temporary tables, create the ancestor functions and select the
    // matching events; none for a mode other than events or processes.
    std::unique_ptr<IRuleSqlStatement> buildStatements(ISqlTranslationContext& context) const;

private:
    IReporting* m_reporting;
    std::int32_t m_mode;
    SqlQueryParts m_eventsParts;
    AncestorChecks m_ancestorChecks;
    SqlQueryParts m_processParts;
    std::vector<ExclusionSqlPart> m_exclusionParts;
    std::int32_t m_ancestorFunctionCounter = 0;
};

}  // namespace rules
