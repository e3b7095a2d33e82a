/*
 * Gives the condition table its hand-over semantics and its tests for content. Moving, clearing
 * and the emptiness test must agree on the same default values, so a new field has to be added to
 * each of them.
 */
#include "rules/model/OperationConditionTable.h"

#include <algorithm>
#include <utility>

namespace rules
{

OperationConditionTable::OperationConditionTable(OperationConditionTable&& other) noexcept
    : processCondition(std::exchange(other.processCondition, -1)),
      ancestorSteps(std::move(other.ancestorSteps)),
      operationLists(std::move(other.operationLists)),
      stepMask(std::exchange(other.stepMask, 0)),
      allStepsRequired(std::exchange(other.allStepsRequired, true))
{
    other.clear();
}

OperationConditionTable& OperationConditionTable::operator=(OperationConditionTable&& other) noexcept
{
    // Without this test a self-assignment would end in clear() and lose the whole table.
    if (this != &other)
    {
        processCondition = std::exchange(other.processCondition, -1);
        ancestorSteps = std::move(other.ancestorSteps);
        operationLists = std::move(other.operationLists);
        stepMask = std::exchange(other.stepMask, 0);
        allStepsRequired = std::exchange(other.allStepsRequired, true);
        other.clear();
    }
    return *this;
}

bool OperationConditionTable::hasProcessPart() const noexcept
{
    // An ancestor step whose condition is -1 does not count as a process part, although it does
    // make the table non-empty.
    return processCondition != -1 || std::any_of(ancestorSteps.begin(), ancestorSteps.end(),
                                                 [](const AncestorStep& step) { return step.condition != -1; });
}

bool OperationConditionTable::empty() const noexcept
{
    return processCondition == -1 && ancestorSteps.empty() && stepMask == 0 && allStepsRequired &&
           std::all_of(operationLists.begin(), operationLists.end(), [](const auto& list) { return list.empty(); });
}

void OperationConditionTable::clear() noexcept
{
    processCondition = -1;
    // Swapping with a temporary also releases the vector's memory, which its own clear() would
    // keep.
    std::vector<AncestorStep>().swap(ancestorSteps);
    for (auto& list : operationLists)
        std::vector<OperationEntry>().swap(list);
    stepMask = 0;
    allStepsRequired = true;
}

}  // namespace rules
