#pragma once

#include <cstdint>
#include <string>

#include "rules/sql/SqlQueryParts.h"

namespace rules
{

// A helper function of the database that tells whether an ancestor of a process, within the given
// depth, meets one ancestor condition of a rule.
struct AncestorFunctionDef
{
    std::string name;
    SqlQueryParts parts;
    std::int32_t distance = -1;  // -1: the deepest chain the server follows
    bool unique = false;
};

}  // namespace rules
