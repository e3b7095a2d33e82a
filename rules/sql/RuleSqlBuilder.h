#pragma once

#include "rules/conditions/ICondition.h"
#include "rules/engine/RuleEntry.h"
#include "rules/sql/RuleSqlRecord.h"

class IReporting;

namespace rules
{

class ISqlTranslationContext;

// Every rule entry with its active exclusions translated for the database. UnsupportedRuleSyntax from
// a rule SQL cannot express reaches the caller, which then evaluates the rules in memory.
RuleSqlBuild buildRuleSqlStatements(const RuleEntries& entries, const ConditionTable& conditions,
                                    ISqlTranslationContext& context, IReporting& reporting);

}  // namespace rules
