#pragma once

#include <string>
#include <vector>

namespace rules
{

// A condition in SQL (UTF-8 texts): the join clauses it needs and condition texts that must all hold,
// to be combined by the caller.
struct RuleSqlStatements
{
    std::vector<std::string> joins;
    std::vector<std::string> conditions;
};

}  // namespace rules
