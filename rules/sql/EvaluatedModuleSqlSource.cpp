/*
 * Picks the alias word, module id column and optional join for the module a condition looks at,
 * first by condition scope and then, in the operation scope, by operation. A returned join has to
 * stand before clauses that read the column.
 */
#include "rules/sql/EvaluatedModuleSqlSource.h"

#include <fmt/format.h>

#include "rules/sql/ESqlJoinType.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

EvaluatedModuleSqlSource EvaluatedModuleSqlSource::choose(const ISqlTranslationContext& context,
                                                          EOperationType operation)
{
    const std::int32_t scope = context.conditionScope();
    if (scope != SqlConditionScope_Operation)
    {
        // A scope other than the event process is taken as the parent; the column is built before
        // the word is moved away.
        std::string word = scope == SqlConditionScope_EventProcess ? "event" : "parent_event";
        std::string column = fmt::format("{}_processes.moduleId", word);
        return {std::move(word), std::move(column), std::nullopt};
    }
    switch (operation)
    {
    case EOperationType::ModuleDrop:
    case EOperationType::LoadDLL:
    case EOperationType::LoadDriver:
    case EOperationType::UnloadDriver:
        return {"event_additional_module", "events_additional_module.moduleId", additionalModuleJoin()};
    case EOperationType::CodeInjection:
    case EOperationType::WmiExecution:
        return {"event_target", "event_target_processes.moduleId", targetProcessJoin()};
    // Operations not listed fall back to the event's own process instead of being refused.
    default:
        return {"event", "event_processes.moduleId", eventProcessJoin("processes", ESqlJoinType::Left)};
    }
}

}  // namespace rules
