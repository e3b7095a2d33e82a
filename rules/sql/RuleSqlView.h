#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "rules/conditions/ICondition.h"
#include "rules/model/EOperationType.h"
#include "rules/model/OperationConditionTable.h"

namespace rules
{

class Rule;

// What the SQL translation needs of one compiled rule or exclusion: its condition indexes by part,
// over the engine's condition table.
struct RuleSqlView
{
    std::int32_t ruleId = -1;
    std::vector<OperationConditionTable::AncestorStep> ancestorSteps;
    std::multimap<EOperationType, ConditionId> operationConditions;
    std::optional<ConditionId> processCondition;
    const ConditionTable* conditions = nullptr;
    bool allStepsRequired = true;
    std::vector<RuleSqlView> exclusions;

    // The view of a rule's own definition, without exclusions.
    static RuleSqlView of(const Rule& rule, const ConditionTable& conditions);
};

}  // namespace rules
