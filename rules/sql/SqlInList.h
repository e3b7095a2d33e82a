#pragma once

#include <set>
#include <string>

#include "rules/conditions/EComparisonOperator.h"
#include "rules/sql/SqlConditionsJoin.h"

namespace rules
{

struct SQLPropertyAccessStatement;

// The operator In as SQL: the "is" comparison of every value, equal texts once, in byte order,
// joined with OR; the empty text for an empty list. `Type` is a `PropertyType<N>`.
template <typename Type, typename Collection>
std::string sqlInList(const Collection& values, const SQLPropertyAccessStatement& access)
{
    std::set<std::string> terms;
    for (const auto& value : values)
    {
        std::string term = Type::toSqlComparator(value, EComparisonOperator::Is, access);
        if (!term.empty())
            terms.insert(std::move(term));
    }
    return joinSqlOrConditions(terms);
}

}  // namespace rules
