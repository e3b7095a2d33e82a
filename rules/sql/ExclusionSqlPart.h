#pragma once

#include <optional>

#include "rules/sql/AncestorChecks.h"
#include "rules/sql/SqlQueryParts.h"

namespace rules
{

// One active exclusion of a rule, translated for the query over events.
struct ExclusionSqlPart
{
    SqlQueryParts parts;
    std::optional<AncestorChecks> ancestorChecks;
};

}  // namespace rules
