#pragma once

#include <vector>

#include "rules/sql/AncestorFunctionDef.h"
#include "rules/sql/SqlQueryParts.h"

namespace rules
{

// The ancestor conditions of one rule part: calls of helper functions, one per condition.
struct AncestorChecks
{
    bool engaged = false;
    // Its conditions are the calls of the functions.
    SqlQueryParts parts;
    std::vector<AncestorFunctionDef> functions;
};

}  // namespace rules
