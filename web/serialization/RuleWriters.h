#pragma once

#include "db/access/Exclusion.h"
#include "db/access/ExclusionTemplateForWizard.h"
#include "db/access/Rule.h"
#include "db/access/RuleBasicInfo.h"

class ISerializer;

namespace web
{

// Writers of rules, exclusions and the exclusion template of the console's wizard.

ISerializer& serializeRule(ISerializer& serializer, const da::Rule& rule);
// {"ruleId", "ruleFamilyId", "severity", "severityScore", "name", "author", "category", "status"}
ISerializer& serializeRuleSummary(ISerializer& serializer, const da::RuleBasicInfo& rule);
// The seven lists, "signType" and "signTypeOperator" of one process scope.
ISerializer& serializeExclusionCriteria(ISerializer& serializer, const da::ExclusionConditionGroup& criteria);
// {"0", "1", "2", "operations", "referToElfFile"}: the three scopes are always written.
ISerializer& serializeSimpleExclusionDefinition(ISerializer& serializer, const da::ExclusionSimpleDefinition& simple);
ISerializer& serializeExclusionDefinition(ISerializer& serializer, const da::ExclusionDefinition& definition);
ISerializer& serializeExclusion(ISerializer& serializer, const da::Exclusion& exclusion);
ISerializer& serializeExclusionTemplate(ISerializer& serializer, const da::ExclusionTemplateForWizard& exclusion);

// True when the scope compares anything: a list with values, a signature type or its operator.
bool hasAnyCriterion(const da::ExclusionConditionGroup& criteria);

}  // namespace web
