#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/sql/RuleSqlPlan.h"

namespace rules
{

// One active rule of an engine translated for matching over stored events.
struct RuleSqlRecord
{
    std::int32_t ruleId = -1;
    RuleSqlPlan plan;
    std::u16string name;
    std::int32_t severity = 0;
    // The rule fires on every event of some operation, so its hits are not collapsed to one per process.
    bool perEventOperation = false;
};

// The rules of an engine for matching over stored events, in the engine's order.
struct RuleSqlBuild
{
    std::vector<RuleSqlRecord> rules;
    // No rule and no exclusion has an operation condition.
    bool withoutOperations = false;
};

}  // namespace rules
