/*
 * Turns a rule and its exclusions into query parts, which the plan later builds into statements.
 * Conditions on the process, its direct parent and the operations become joins and WHERE terms,
 * while more distant ancestors become database functions called from the query. The context is
 * shared state: its mode is set once per rule, and its condition scope is set before each
 * condition is translated. Constructs that cannot be expressed are reported by throwing
 * UnsupportedRuleSyntax, so no partial plan is returned.
 */
#include "rules/sql/RuleSqlTranslation.h"

#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/vocabulary/rules/OperationOpcodes.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlConditionsJoin.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

namespace rule_sql_translation_detail
{

// The caller must have set the condition scope on the context first, as it is not passed here.
RuleSqlStatements translateCondition(const RuleSqlView& part, ConditionId condition, EOperationType operation,
                                     const ISqlTranslationContext& context)
{
    return part.conditions->at(condition)->convertToSqlStatements(*part.conditions, operation, &context);
}

// Gives an empty text for a type without opcodes, which the caller then leaves out. The set orders
// texts, not numbers: opcodes 3 and 12 give "(events.opcode = 12) OR (events.opcode = 3)".
std::string opcodeTest(EOperationType type)
{
    std::set<std::string> tests;
    for (const std::uint8_t opcode : operationOpcodes(static_cast<int>(type)))
        tests.insert(fmt::format("events.opcode = {}", opcode));
    return joinSqlOrConditions(tests);
}

SqlQueryParts translatePart(const RuleSqlView& part, std::int32_t mode, ISqlTranslationContext& context)
{
    SqlQueryParts parts;
    // One event has one opcode, and the alternatives below are joined with OR, so several
    // operations that must all occur cannot be expressed. The size counts conditions, so two of
    // the same type are refused too.
    if (part.allStepsRequired && part.operationConditions.size() > 1)
        throw UnsupportedRuleSyntax("Rules with AND operator in <operations> tag are not supported");
    for (const auto& [type, condition] : part.operationConditions)
        if (type == EOperationType::Detection)
            throw UnsupportedRuleSyntax("Rules with detection conditons are not handled right now!");

    // A left join keeps events whose process row is missing. A negated exclusion relies on this,
    // since an inner join would drop them before the WHERE is evaluated.
    const std::string eventProcesses = eventProcessJoin("processes", ESqlJoinType::Left);
    if (part.processCondition)
    {
        // In process mode the query already reads from a table aliased event_processes, so joining
        // it again would define the alias twice.
        if (mode != SqlTranslationMode_Processes)
            parts.addJoin(eventProcesses);
        context.setConditionScope(SqlConditionScope_EventProcess);
        parts.add(translateCondition(part, *part.processCondition, EOperationType::InvalidOperation, context));
        parts.hasProcessCondition = true;
    }
    for (const auto& step : part.ancestorSteps)
    {
        // Only the direct parent can be reached with one join. Other distances are left to
        // translateAncestors, and a negative condition index means the step has no condition.
        if (step.distance != 1 || step.condition < 0)
            continue;
        // Needed even without a process condition, because the parent join refers to
        // event_processes.parentId and must come after it. Repeated joins are dropped by addJoin.
        if (mode != SqlTranslationMode_Processes)
            parts.addJoin(eventProcesses);
        parts.addJoin(parentProcessJoin());
        context.setConditionScope(SqlConditionScope_ParentProcess);
        parts.add(translateCondition(part, static_cast<ConditionId>(step.condition), EOperationType::InvalidOperation,
                                     context));
        parts.hasParentProcessCondition = true;
    }
    if (!part.operationConditions.empty())
    {
        std::set<std::string> alternatives;
        for (const auto& [type, condition] : part.operationConditions)
        {
            context.setConditionScope(SqlConditionScope_Operation);
            const RuleSqlStatements translated = translateCondition(part, condition, type, context);
            // Joins belong to the whole FROM clause and cannot be made per alternative, so they
            // are lifted out of the OR.
            for (const auto& join : translated.joins)
                parts.addJoin(join);
            std::set<std::string> all;
            if (std::string opcodes = opcodeTest(type); !opcodes.empty())
                all.insert(std::move(opcodes));
            for (const auto& text : translated.conditions)
                if (!text.empty())
                    all.insert(text);
            // Opcode 3 with a condition c gives "((events.opcode = 3)) AND (c)" as one
            // alternative.
            if (!all.empty())
                alternatives.insert(sql_common::joinConditionsAnd(all));
        }
        parts.addCondition(joinSqlOrConditions(alternatives));
        // Set even if the condition text came out empty, so hasContent still reports the part as
        // present.
        parts.hasOperationConditions = true;
    }
    return parts;
}

// Puts each ancestor condition into a function of its own and adds only the call to the query.
// Several calls end up joined with AND, so every such step must be satisfied.
AncestorChecks translateAncestors(const RuleSqlView& part, RuleSqlPlan& plan, ISqlTranslationContext& context)
{
    AncestorChecks checks;
    for (const auto& step : part.ancestorSteps)
    {
        if (step.distance == 1 || step.condition < 0)
            continue;
        // A negative distance passes this check and is replaced by the maximum depth when the
        // function is created.
        if (step.distance >= 0 && step.distance > context.maxProcessDepth())
            throw UnsupportedRuleSyntax(
                fmt::format("Process depth cannot be greater than {}", context.maxProcessDepth()));
        context.setConditionScope(SqlConditionScope_EventProcess);
        const RuleSqlStatements translated = translateCondition(part, static_cast<ConditionId>(step.condition),
                                                                EOperationType::InvalidOperation, context);
        checks.engaged = true;
        AncestorFunctionDef function;
        function.parts.add(translated);
        // The number is taken from the plan, which is the same object for the rule and its
        // exclusions, so their functions draw on one sequence.
        function.name =
            fmt::format("check_ancestors_{}_cond_{}", context.namePrefix(), plan.takeAncestorFunctionNumber());
        function.distance = step.distance;
        function.unique = step.unique;
        // The doubled braces are literal, giving "#FUNCTION.CALL{name}" for the context to expand.
        const std::string call = context.expandMacros(fmt::format("#FUNCTION.CALL{{{}}}", function.name));
        // The search starts from the parent, so the event's own process is not passed as a
        // candidate.
        checks.parts.addCondition(fmt::format("{}({}) = 1", call, fmt::format("{}_processes.parentId", "event")));
        checks.functions.push_back(std::move(function));
        checks.parts.hasAncestorChecks = true;
    }
    return checks;
}

}  // namespace rule_sql_translation_detail

RuleSqlPlan translateRuleToSql(const RuleSqlView& rule, const std::vector<RuleSqlView>& exclusions,
                               ISqlTranslationContext& context, IReporting& reporting, bool batchUsesOperations)
{
    using namespace rule_sql_translation_detail;
    // Decided by the batch and not by this rule, so a rule without operations can still be planned
    // over events.
    const std::int32_t mode = batchUsesOperations ? SqlTranslationMode_Events : SqlTranslationMode_Processes;
    RuleSqlPlan plan(reporting, mode);
    context.setMode(mode);

    SqlQueryParts ruleParts = translatePart(rule, mode, context);
    if (mode == SqlTranslationMode_Events)
        plan.eventsParts() = std::move(ruleParts);
    else
        plan.processParts() = std::move(ruleParts);
    plan.ancestorChecks() = translateAncestors(rule, plan, context);

    for (const auto& exclusion : exclusions)
    {
        ExclusionSqlPart part;
        // Exclusions are applied to event rows in both modes, so they need the process join that a
        // rule part in process mode omits.
        part.parts = translatePart(exclusion, SqlTranslationMode_Events, context);
        AncestorChecks checks = translateAncestors(exclusion, plan, context);
        if (checks.engaged)
            part.ancestorChecks = std::move(checks);
        plan.exclusionParts().push_back(std::move(part));
    }
    return plan;
}

}  // namespace rules
