#pragma once

#include "db/access/Exclusion.h"

namespace da
{

// The short form of a rule that rule lists and exclusions show: the same fields as an exclusion's
// linked rule.
using RuleBasicInfo = ExclusionRuleSummary;

}  // namespace da
