// Building a narrowed rule plan into the statements that run it: temporary tables of processes and
// events, the ancestor helper functions, and the final selection of events.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/EDbmsType.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "rules/sql/BasicRuleSqlStatement.h"
#include "rules/sql/CreateFunctionsSqlStatement.h"
#include "rules/sql/CreateTempTableSqlStatement.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/MultipleSqlStatements.h"
#include "rules/sql/RuleSqlPlan.h"
#include "rules/sql/SqlJoinBuilder.h"
#include "rules/sql/TempTableManager.h"

namespace rules
{

namespace rule_sql_build_detail
{

constexpr std::string_view kEventsBase = "rule_sql_statement_events_temp_table";
constexpr std::string_view kProcessesBase = "rule_sql_statement_processes_temp_table";
constexpr std::string_view kExclusionBase = "rule_sql_statement_events_exclusion_temp_table";
// The INSERT texts in buildStatements name no target columns, so the order here must match
// kEventsSelect, and likewise kProcessesColumns must match kProcessesSelect.
constexpr std::string_view kEventsColumns = "eventId BIGINT, process BIGINT";
// clientId is kept because eventProcessJoin matches on it, and parentId because the ancestor
// function calls take it as their argument.
constexpr std::string_view kProcessesColumns = "processId BIGINT, clientId INT, parentId BIGINT";
constexpr std::array<std::string_view, 2> kEventsSelect = {"eventId", "process"};
constexpr std::array<std::string_view, 3> kProcessesSelect = {"processId", "clientId", "parentId"};
constexpr std::array<std::string_view, 1> kEventIdSelect = {"eventId"};

// Must stay equal to the alias written by eventProcessJoin, "event_processes": the parent join and
// the ancestor calls refer to that name, whether the real processes table or a temporary one
// stands behind it.
const std::string& eventProcessesAlias()
{
    static const std::string alias = fmt::format("{}_processes", "event");
    return alias;
}

enum class StepKind
{
    Events,
    Processes,
};

// One query of the chain: rows are read from `table` and go into the temporary table `name`. The
// last step is only selected from, so its `name` is never filled.
struct SqlStep
{
    StepKind kind = StepKind::Events;
    std::string name;
    SqlQueryParts parts;
    std::string table;
    std::string alias;
    std::vector<CreateFunctionsSqlStatement::Function> functions;

    std::string select(std::span<const std::string_view> columns) const
    {
        return parts.renderSelect(columns, table, alias);
    }
};

// Two names per base, used in turn, so that a step can read the table the previous step of the
// same base wrote.
class TempTableNames
{
public:
    explicit TempTableNames(const dbc::ISqlStatementsHandler& statements) : m_statements(statements) {}

    std::string next(std::string_view base)
    {
        // A new base enters as true and the next line flips it, so the first name ends in _0, the
        // second in _1 and the third in _0 again. A step can therefore rely only on the latest
        // table of its base, not on older ones.
        auto [at, inserted] = m_bits.try_emplace(std::string(base), true);
        at->second = !at->second;
        const std::string plain = fmt::format("{}_{}", base, at->second ? 1 : 0);
        return m_statements.formatStatement(dbc::sqlStatement<"TEMP_TABLE">(), dbc::SqlFragment(plain)).text;
    }

private:
    const dbc::ISqlStatementsHandler& m_statements;
    std::unordered_map<std::string, bool> m_bits;
};

// Chains the steps so that each one after the first narrows the rows of the one before it. Calls
// must come in execution order, because a step takes its source from the back of the list when it
// is added.
class StepBuilder
{
public:
    StepBuilder(const ISqlTranslationContext& context) : m_context(context), m_names(context.statementsHandler()) {}

    std::vector<SqlStep>& steps() { return m_steps; }

    void addProcessesStep(const SqlQueryParts& parts)
    {
        SqlStep step;
        step.kind = StepKind::Processes;
        step.name = m_names.next(kProcessesBase);
        step.parts = parts;
        step.table = "processes";
        step.alias = eventProcessesAlias();
        m_steps.push_back(std::move(step));
    }

    // Selects from events, limited by an inner join to what the previous step kept: either its
    // processes or its event ids. As the first step it has no such limit.
    void addEventsStep(const SqlQueryParts& parts, bool negated)
    {
        SqlStep step;
        step.parts = parts;
        if (!m_steps.empty())
        {
            const SqlStep& previous = m_steps.back();
            if (previous.kind == StepKind::Processes)
                step.parts.addJoin(eventProcessJoin(previous.name, ESqlJoinType::Inner));
            else
                step.parts.addJoin(SqlJoinBuilder(previous.name, ESqlJoinType::Inner)
                                       .alias("temp_events")
                                       .on("eventId", "events.eventId")
                                       .build());
        }
        // Negation covers the WHERE conditions only. The inner join to the previous table still
        // applies, so a negated step removes matching events and brings none back.
        step.parts.negated = negated;
        step.kind = StepKind::Events;
        // Inside an exclusion the name comes from the exclusion base, which leaves the main events
        // table untouched until closeExclusion reads it.
        step.name = m_names.next(m_exclusionBase.value_or(kEventsBase));
        step.table = "events";
        m_steps.push_back(std::move(step));
    }

    // Filters the previous table through the ancestor function calls and keeps that table's kind,
    // so process rows stay process rows and event rows stay event rows.
    void addAncestorStep(const AncestorChecks& checks, bool negated)
    {
        if (m_steps.empty())
            return;
        const std::string previous = m_steps.back().name;
        const StepKind previousKind = m_steps.back().kind;
        SqlStep step;
        step.parts = checks.parts;
        step.parts.negated = negated;
        step.table = previous;
        if (previousKind == StepKind::Processes)
        {
            step.kind = StepKind::Processes;
            step.name = m_names.next(kProcessesBase);
            // The temporary table takes the alias the calls expect, so event_processes.parentId
            // resolves to its own parentId column.
            step.alias = eventProcessesAlias();
        }
        else
        {
            // An events table holds just eventId and process, so the processes table is joined to
            // supply the parentId that the calls need.
            step.parts.addJoin(SqlJoinBuilder("processes", ESqlJoinType::Inner)
                                   .alias(eventProcessesAlias())
                                   .on("processId", fmt::format("{}.process", previous))
                                   .build());
            step.kind = StepKind::Events;
            step.name = m_names.next(m_exclusionBase.value_or(kEventsBase));
        }
        // The definitions travel with the step that calls them, which lets buildStatements create
        // them right before its query.
        for (const auto& function : checks.functions)
            step.functions.push_back({function.name, creationStatement(function)});
        m_steps.push_back(std::move(step));
    }

    // Remembers the current main table and diverts the names of the following steps to `base`.
    // Must be paired with closeExclusion, which returns to the normal names.
    void openExclusion(std::string_view base)
    {
        m_exclusionBase = base;
        m_mainTable = m_steps.empty() ? std::string() : m_steps.back().name;
    }

    // Turns the last exclusion step into a subtraction from the main table. With main table
    // events_0, the steps write exclusion_0 and then this one becomes "events_0.eventId NOT IN
    // (SELECT ... FROM exclusion_0 ...)", written to events_1.
    void closeExclusion()
    {
        m_exclusionBase.reset();
        if (m_steps.empty())
            return;
        SqlStep& last = m_steps.back();
        // Has to be rendered before the parts and table are replaced below, since it is built from
        // them. The step's functions are left in place because this subquery still calls them.
        const std::string excluded = last.select(kEventIdSelect);
        SqlQueryParts parts;
        parts.addCondition(fmt::format("{}.eventId NOT IN ({})", m_mainTable, excluded));
        last.parts = std::move(parts);
        last.table = m_mainTable;
        last.alias.clear();
        // The main table holds the latest events name, so the next one is the other of the pair
        // and the query does not write to the table it reads.
        last.name = m_names.next(kEventsBase);
    }

private:
    dbc::SqlRequest creationStatement(const AncestorFunctionDef& function) const
    {
        // A distance of -1 means no fixed distance, and the search then goes up to the configured
        // maximum depth.
        const auto depth =
            static_cast<std::uint32_t>(function.distance == -1 ? m_context.maxProcessDepth() : function.distance);
        return m_context.statementsHandler().formatStatement(
            dbc::sqlStatement<"CREATE_CHECK_ANCESTORS_FUNCTION">(), dbc::SqlIdentifier(function.name),
            dbc::SqlFragment(function.parts.render()), depth, function.unique ? 1 : 0);
    }

    const ISqlTranslationContext& m_context;
    TempTableNames m_names;
    std::vector<SqlStep> m_steps;
    std::optional<std::string_view> m_exclusionBase;
    std::string m_mainTable;
};

}  // namespace rule_sql_build_detail

std::unique_ptr<IRuleSqlStatement> RuleSqlPlan::buildStatements(ISqlTranslationContext& context) const
{
    using namespace rule_sql_build_detail;
    const dbc::ISqlStatementsHandler& statements = context.statementsHandler();
    auto tables = std::make_shared<TempTableManager>(*m_reporting, statements);
    StepBuilder builder(context);

    if (m_mode == SqlTranslationMode_Processes)
    {
        // The plan is const here, so the hint goes into a copy. It is limited to MySQL because USE
        // INDEX is that system's syntax.
        SqlQueryParts events = m_eventsParts;
        if (statements.getDbmsType() == dbc::EDbmsType_MySQL)
            events.indexHint = "process_complex_idx";
        // Processes are narrowed first, including by their ancestors, and events are joined to the
        // survivors last. This also makes the last step an events step, which the final selection
        // depends on.
        builder.addProcessesStep(m_processParts);
        if (m_ancestorChecks.engaged)
            builder.addAncestorStep(m_ancestorChecks, false);
        builder.addEventsStep(events, false);
    }
    else if (m_mode == SqlTranslationMode_Events)
    {
        builder.addEventsStep(m_eventsParts, false);
        if (m_ancestorChecks.engaged)
            builder.addAncestorStep(m_ancestorChecks, false);
    }
    else
    {
        // For any other mode there is nothing to run, and the caller receives null.
        return nullptr;
    }

    for (const auto& exclusion : m_exclusionParts)
    {
        const bool hasContent = exclusion.parts.hasContent();
        const bool hasChecks = exclusion.ancestorChecks.has_value() && exclusion.ancestorChecks->engaged;
        // Conditions and ancestor checks must both hold for an event to be excluded. Two negated
        // steps in a row would also drop an event that meets only one of them, so the full match
        // is collected first and then subtracted.
        if (hasContent && hasChecks)
        {
            builder.openExclusion(kExclusionBase);
            builder.addEventsStep(exclusion.parts, false);
            builder.addAncestorStep(*exclusion.ancestorChecks, false);
            builder.closeExclusion();
        }
        else if (hasContent)
        {
            // With one kind of test a single negated step is enough, and no exclusion table is
            // needed. An exclusion with neither kind adds no step.
            builder.addEventsStep(exclusion.parts, true);
        }
        else if (hasChecks)
        {
            builder.addAncestorStep(*exclusion.ancestorChecks, true);
        }
    }

    auto result = std::make_unique<MultipleSqlStatements>();
    std::vector<SqlStep>& steps = builder.steps();
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        SqlStep& step = steps[i];
        // Must precede the step's own query, which calls these functions.
        if (!step.functions.empty())
            result->add(
                std::make_unique<CreateFunctionsSqlStatement>(*m_reporting, std::move(step.functions), statements));
        if (step.kind == StepKind::Processes)
        {
            result->add(std::make_unique<CreateTempTableSqlStatement>(
                fmt::format("INSERT INTO {} {}", step.name, step.select(kProcessesSelect)),
                std::string(kProcessesColumns), step.name, statements, tables));
        }
        else if (i + 1 < steps.size())
        {
            result->add(std::make_unique<CreateTempTableSqlStatement>(
                fmt::format("INSERT INTO {} {}", step.name, step.select(kEventsSelect)), std::string(kEventsColumns),
                step.name, statements, tables));
        }
        else
        {
            // The last step is embedded as a subquery rather than stored, and the join back to
            // events fetches the columns that the temporary tables do not carry.
            result->add(std::make_unique<BasicRuleSqlStatement>(fmt::format(
                "SELECT events.eventId, events.process, events.opcode, events.timestamp, events.client FROM events "
                "INNER JOIN ({}) AS foundEvents ON events.eventId = foundEvents.eventId",
                step.select(kEventIdSelect))));
        }
    }
    return result;
}

}  // namespace rules
