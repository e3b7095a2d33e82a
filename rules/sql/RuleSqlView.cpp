/*
 * Flattens a compiled rule's condition table into the view that the SQL translation reads, copying
 * the indexes but only pointing at the conditions.
 */
#include "rules/sql/RuleSqlView.h"

#include <cstddef>

#include "rules/model/Rule.h"

namespace rules
{

RuleSqlView RuleSqlView::of(const Rule& rule, const ConditionTable& conditions)
{
    const OperationConditionTable& table = rule.conditions();
    RuleSqlView view;
    view.ruleId = rule.databaseId();
    view.ancestorSteps = table.ancestorSteps;
    // The position of a list is its operation type, and the multimap keeps several conditions of
    // one type.
    for (std::size_t type = 0; type < table.operationLists.size(); ++type)
        for (const auto& entry : table.operationLists[type])
            view.operationConditions.emplace(static_cast<EOperationType>(type),
                                             static_cast<ConditionId>(entry.condition));
    // A negative index stands for no process condition.
    if (table.processCondition >= 0)
        view.processCondition = static_cast<ConditionId>(table.processCondition);
    // Borrowed, so the condition table must outlive the view.
    view.conditions = &conditions;
    view.allStepsRequired = table.allStepsRequired;
    return view;
}

}  // namespace rules
