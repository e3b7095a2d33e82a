#pragma once

#include <vector>

#include "rules/sql/RuleSqlPlan.h"
#include "rules/sql/RuleSqlView.h"

class IReporting;

namespace rules
{

class ISqlTranslationContext;

// One rule with its active exclusions as a plan of SQL query parts. The plan reads events when some
// rule of the batch has operation conditions, otherwise processes. Throws UnsupportedRuleSyntax for
// what SQL cannot express; the caller then evaluates the rules in memory.
RuleSqlPlan translateRuleToSql(const RuleSqlView& rule, const std::vector<RuleSqlView>& exclusions,
                               ISqlTranslationContext& context, IReporting& reporting, bool batchUsesOperations);

}  // namespace rules
