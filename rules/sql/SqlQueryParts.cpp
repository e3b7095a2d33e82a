/*
 * Collects the pieces of a query and renders them as SQL text. Conditions are kept in a set and
 * joins in insertion order, with duplicates dropped from both. render gives what follows the table
 * name, and renderSelect puts the column list and FROM clause before it.
 */
#include "rules/sql/SqlQueryParts.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "rules/sql/SqlConditionsJoin.h"

namespace rules
{

void SqlQueryParts::addCondition(std::string condition)
{
    // An empty text would otherwise be rendered as "()", which is not valid SQL.
    if (!condition.empty())
        conditions.insert(std::move(condition));
}

void SqlQueryParts::addJoin(const std::string& join)
{
    if (join.empty() || std::find(joins.begin(), joins.end(), join) != joins.end())
        return;
    joins.push_back(join);
}

void SqlQueryParts::add(const RuleSqlStatements& statements)
{
    for (const auto& join : statements.joins)
        addJoin(join);
    for (const auto& condition : statements.conditions)
        addCondition(condition);
}

// Judged by the flags and not by the texts, so a part whose conditions came out empty still
// counts.
bool SqlQueryParts::hasContent() const noexcept
{
    return hasOperationConditions || hasProcessCondition || hasParentProcessCondition || hasAncestorChecks;
}

std::string SqlQueryParts::render() const
{
    std::string text;
    // Comes first because the hint must directly follow the table name, before any join.
    if (!indexHint.empty())
        text += fmt::format(" USE INDEX({})", indexHint);
    // Added even without joins, so the result always starts with a space and can be appended
    // directly to a table name.
    text += ' ';
    for (std::size_t i = 0; i < joins.size(); ++i)
    {
        if (i != 0)
            text += ' ';
        text += joins[i];
    }
    if (!conditions.empty())
    {
        // A negated part keeps the rows for which the conjunction is false or unknown: "NOT (...)"
        // would also drop the rows where one of the compared columns is NULL, which an exclusion
        // evaluated on the live events never does.
        if (negated)
            text += fmt::format(" WHERE ({}) IS NOT TRUE", sql_common::joinConditionsAnd(conditions));
        else
            text += fmt::format(" WHERE {}", sql_common::joinConditionsAnd(conditions));
    }
    if (!trailingClauses.empty())
    {
        text += ' ';
        for (std::size_t i = 0; i < trailingClauses.size(); ++i)
        {
            if (i != 0)
                text += ' ';
            text += trailingClauses[i];
        }
    }
    return text;
}

std::string SqlQueryParts::renderSelect(std::span<const std::string_view> columns, std::string_view table,
                                        std::string_view alias) const
{
    // Once a table has an alias, SQL no longer accepts its original name as a qualifier.
    const std::string_view qualifier = alias.empty() ? table : alias;
    std::string text = "SELECT";
    for (std::size_t i = 0; i < columns.size(); ++i)
    {
        if (i != 0)
            text += ',';
        // The column named by columnAlias is computed from columnExpression instead of being read
        // from the table, and keeps its requested name in the result.
        if (!columnAlias.empty() && columns[i] == columnAlias)
            text += fmt::format(" {} AS {}", columnExpression, columns[i]);
        else
            text += fmt::format(" {}.{}", qualifier, columns[i]);
    }
    text += fmt::format(" FROM {}", table);
    if (!alias.empty())
        text += fmt::format(" AS {}", alias);
    text += render();
    return text;
}

}  // namespace rules
