#pragma once

#include <cstdint>

#include <boost/uuid/uuid.hpp>

#include "db/access/Exclusion.h"
#include "db/access/Rule.h"

namespace rule_management::v1beta
{
class RulesetRule;
class RulesetExclusion;
class Target;
}  // namespace rule_management::v1beta

namespace rulez
{

// The rule action bit of a cloud RuleAction value; 0 for UNSPECIFIED and values the server does not know.
std::uint32_t ruleActionBit(int ruleAction) noexcept;

// The target's UUID; throws std::runtime_error for malformed text.
boost::uuids::uuid targetUuid(const rule_management::v1beta::Target& target);

// The records the data access stores for a cloud rule and a cloud exclusion. Throw std::runtime_error for a UUID
// text that is malformed or empty.
da::Rule toRuleRecord(const rule_management::v1beta::RulesetRule& rule);
da::Exclusion toExclusionRecord(const rule_management::v1beta::RulesetExclusion& exclusion);

}  // namespace rulez
