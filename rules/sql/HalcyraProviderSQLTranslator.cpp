#include "rules/sql/HalcyraProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/EvaluatedModuleSqlSource.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{
namespace halcyra_sql_detail
{

// The object type of modules in the targets table.
constexpr int kModuleObjectType = 16;
constexpr unsigned kSafeProperty = 0;

}  // namespace halcyra_sql_detail

std::vector<std::string> HalcyraProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                     EOperationType operation)
{
    if (propertyIndex != halcyra_sql_detail::kSafeProperty)
        throw UnsupportedRuleSyntax("HalcyraProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    EvaluatedModuleSqlSource source = EvaluatedModuleSqlSource::choose(m_context, operation);
    m_aliasWord = source.aliasWord;
    m_moduleColumn = source.moduleColumn;
    std::vector<std::string> joins;
    if (source.join)
        joins.push_back(std::move(*source.join));
    joins.push_back(SqlJoinBuilder("targets", ESqlJoinType::Left)
                        .alias(fmt::format("{}_targets", m_aliasWord))
                        .on("obj_id", m_moduleColumn)
                        .on("obj_type", std::to_string(halcyra_sql_detail::kModuleObjectType))
                        .build());
    return joins;
}

std::string HalcyraProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                        const SqlComparatorCallback& comparator,
                                                                        EOperationType operation)
{
    (void)operation;
    if (propertyIndex != halcyra_sql_detail::kSafeProperty)
        throw UnsupportedRuleSyntax("HalcyraProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    // A module flagged for several groups joins one targets row per group. The flag is decided over
    // all of the module's rows, not the joined one, so that every row of an event gives the same
    // answer: "not safe" must not select an event through the row of a group it is not in.
    const std::string pattern = m_context.expandMacros(
        "{3}_targets.obj_id IS NOT NULL AND EXISTS(SELECT 1 FROM targets WHERE obj_type = {0} AND obj_id = {1} AND "
        "(group_id = {2} OR #FUNCTION.CALL{fnIsGroupInHierarchy}({4}, group_id) = 1))");
    const std::string expression =
        fmt::format(fmt::runtime(pattern), halcyra_sql_detail::kModuleObjectType, m_moduleColumn,
                    m_context.rootGroupId(), m_aliasWord, m_context.clientColumn());
    return comparator(SQLPropertyAccessStatement{PredicateAccess{expression}, &m_context});
}

}  // namespace rules
