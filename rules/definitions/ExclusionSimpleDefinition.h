#pragma once

#include "db/access/Exclusion.h"
#include "rules/definitions/ExclusionDefinitionSummary.h"

namespace rulez
{

// The exclusion record's simple form of a summary: the values of the conditions the console edits, by
// scope; conditions on other properties have no place in it and are left out.
da::ExclusionSimpleDefinition toSimpleDefinition(const ExclusionDefinitionSummary& summary);

}  // namespace rulez
