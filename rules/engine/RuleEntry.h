#pragma once

#include <memory>
#include <vector>

#include "rules/model/Rule.h"

namespace rules
{

// One compiled rule and the exclusions attached to it. Evaluators keep the engine's entries in their
// insertion order and share the rule objects with it.
struct RuleEntry
{
    RulePtr rule;
    std::vector<RulePtr> exclusions;
};

using RuleEntries = std::vector<RuleEntry>;

}  // namespace rules
