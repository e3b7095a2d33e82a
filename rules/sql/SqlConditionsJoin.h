#pragma once

#include <set>
#include <string>

namespace sql_common
{

// "(a) AND (b) AND (c)" from the texts in set order; empty for an empty set.
std::string joinConditionsAnd(const std::set<std::string>& conditions);

}  // namespace sql_common

namespace rules
{

// "(a) OR (b)" from the texts in set order; empty for an empty set.
std::string joinSqlOrConditions(const std::set<std::string>& conditions);

}  // namespace rules
