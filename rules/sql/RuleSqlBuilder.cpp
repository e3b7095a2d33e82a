/*
 * Turns rule entries into SQL records in two passes. The first builds a view of each rule and its
 * active exclusions and notes whether one of them has operation conditions; the second translates
 * the views with that answer. The split is needed because the flag covers the whole set: if only
 * the last of three rules has an operation condition, the first two must be translated with it as
 * well.
 */
#include "rules/sql/RuleSqlBuilder.h"

#include <cstddef>
#include <utility>

#include "rules/providers/PerEventOperation.h"
#include "rules/sql/RuleSqlTranslation.h"
#include "rules/sql/RuleSqlView.h"

namespace rules
{

namespace rule_sql_builder_detail
{

bool hasPerEventOperation(const Rule& rule)
{
    // The position in operationLists is the numeric value of EOperationType, which is why the
    // index can be cast back to the type.
    const auto& lists = rule.conditions().operationLists;
    for (std::size_t type = 0; type < lists.size(); ++type)
        if (!lists[type].empty() && isPerEventOperationType(static_cast<EOperationType>(type)))
            return true;
    return false;
}

}  // namespace rule_sql_builder_detail

RuleSqlBuild buildRuleSqlStatements(const RuleEntries& entries, const ConditionTable& conditions,
                                    ISqlTranslationContext& context, IReporting& reporting)
{
    struct Views
    {
        RuleSqlView rule;
        std::vector<RuleSqlView> exclusions;
    };
    // Kept in the order of the entries, one element for each, because the second pass pairs
    // views[i] with entries[i].
    std::vector<Views> views;
    views.reserve(entries.size());
    bool operations = false;
    for (const auto& entry : entries)
    {
        Views entryViews;
        for (const auto& exclusion : entry.exclusions)
        {
            // Inactive exclusions only count their hits; they exclude nothing.
            if (exclusion->silent())
                continue;
            entryViews.exclusions.push_back(RuleSqlView::of(*exclusion, conditions));
            operations = operations || !entryViews.exclusions.back().operationConditions.empty();
        }
        entryViews.rule = RuleSqlView::of(*entry.rule, conditions);
        operations = operations || !entryViews.rule.operationConditions.empty();
        views.push_back(std::move(entryViews));
    }

    RuleSqlBuild build;
    // Stays true for an empty entry list.
    build.withoutOperations = !operations;
    build.rules.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const Rule& rule = *entries[i].rule;
        // A rule without a description gets an empty name and severity 0. The last field looks at
        // the rule's own operations, not at those of its exclusions.
        RuleSqlRecord record{
            rule.databaseId(), translateRuleToSql(views[i].rule, views[i].exclusions, context, reporting, operations),
            rule.description() ? rule.description()->name : std::u16string(),
            rule.description() ? rule.description()->severity : 0, rule_sql_builder_detail::hasPerEventOperation(rule)};
        build.rules.push_back(std::move(record));
    }
    return build;
}

}  // namespace rules
