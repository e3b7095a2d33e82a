#pragma once

#include <vector>

#include "rules/providers/PropertiesProviderSet.h"

namespace rules
{

// The factories of the rule components this build has, one per component, in the order the rule
// loading creates them. PropertiesProviderSet::fromFactories turns them into an engine's prototypes.
std::vector<PropertiesProviderFactory> builtInPropertiesProviderFactories();

}  // namespace rules
