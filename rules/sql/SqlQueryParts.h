#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/conditions/RuleSqlStatements.h"

namespace rules
{

// The pieces of one query over stored events, collected while a rule is translated and rendered when
// its statements are built. Conditions are a sorted set so that identical texts from several
// translations appear once and the rendering does not depend on the order of the visits.
struct SqlQueryParts
{
    std::set<std::string> conditions;
    bool negated = false;
    std::vector<std::string> joins;
    std::vector<std::string> trailingClauses;
    std::string indexHint;
    // A selected column named like the alias is rendered as the expression under that alias.
    std::string columnAlias;
    std::string columnExpression;

    bool hasOperationConditions = false;
    bool hasProcessCondition = false;
    bool hasParentProcessCondition = false;
    bool hasAncestorChecks = false;

    // Empty texts carry no condition and are skipped.
    void addCondition(std::string condition);
    // A join already present is not added again.
    void addJoin(const std::string& join);
    void add(const RuleSqlStatements& statements);

    bool hasContent() const noexcept;

    // " USE INDEX(...)", the joins, the WHERE clause and the trailing clauses, starting with a blank.
    std::string render() const;
    // "SELECT" of the columns from the table (under the alias when there is one), then render().
    std::string renderSelect(std::span<const std::string_view> columns, std::string_view table,
                             std::string_view alias) const;
};

}  // namespace rules
