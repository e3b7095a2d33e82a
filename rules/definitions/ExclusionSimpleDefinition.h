#pragma once

#include <string_view>

#include "db/access/Exclusion.h"
#include "rules/definitions/ExclusionDefinitionSummary.h"

namespace rulez
{

// The exclusion record's simple form of a summary: the values of the conditions the console edits, by
// scope; conditions on other properties have no place in it and are left out.
da::ExclusionSimpleDefinition toSimpleDefinition(const ExclusionDefinitionSummary& summary);

// The simple definition of a stored exclusion's XML, with the operations it names, put into the record;
// false, the record untouched, when the text is not XML or the reader finds errors in it.
bool parseExclusionDefinitions(std::string_view xml, da::Exclusion& exclusion);

}  // namespace rulez
