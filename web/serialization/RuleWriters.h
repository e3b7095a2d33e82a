#pragma once

#include "db/access/Exclusion.h"
#include "db/access/ExclusionTemplateForWizard.h"
#include "db/access/Rule.h"
#include "db/access/RuleBasicInfo.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// Writers of rules, exclusions and the exclusion template of the console's wizard.

utils::ISerializer& serializeRule(utils::ISerializer& serializer, const da::Rule& rule);
// {"ruleId", "ruleFamilyId", "severity", "severityScore", "name", "author", "category", "status"}
utils::ISerializer& serializeRuleSummary(utils::ISerializer& serializer, const da::RuleBasicInfo& rule);
// The seven lists, "signType" and "signTypeOperator" of one process scope.
utils::ISerializer& serializeExclusionCriteria(utils::ISerializer& serializer,
                                               const da::ExclusionConditionGroup& criteria);
// {"0", "1", "2", "operations", "referToElfFile"}: the three scopes are always written.
utils::ISerializer& serializeSimpleExclusionDefinition(utils::ISerializer& serializer,
                                                       const da::ExclusionSimpleDefinition& simple);
utils::ISerializer& serializeExclusionDefinition(utils::ISerializer& serializer,
                                                 const da::ExclusionDefinition& definition);
utils::ISerializer& serializeExclusion(utils::ISerializer& serializer, const da::Exclusion& exclusion);
utils::ISerializer& serializeExclusionTemplate(utils::ISerializer& serializer,
                                               const da::ExclusionTemplateForWizard& exclusion);

// True when the scope compares anything: a list with values, a signature type or its operator.
bool hasAnyCriterion(const da::ExclusionConditionGroup& criteria);

}  // namespace web
