/*
 * Translates conditions on a module's reputation, popularity and age into comparisons on columns
 * of the modules table. The join request chooses which module the operation is about and remembers
 * its alias word; the condition request then builds the column name from that word. The two calls
 * therefore belong together, join first, and requests for different operations must not be
 * interleaved on one translator, since the last choice wins.
 */
#include "rules/sql/RepunetProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/RepunetProvider.h"
#include "rules/sql/EvaluatedModuleSqlSource.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

std::vector<std::string> RepunetProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                     EOperationType operation)
{
    (void)propertyIndex;
    EvaluatedModuleSqlSource source = EvaluatedModuleSqlSource::choose(m_context, operation);
    m_aliasWord = source.aliasWord;
    std::vector<std::string> joins;
    // A source may need a table of its own to reach the module. That join goes first because
    // moduleColumn may refer to it.
    if (source.join)
        joins.push_back(std::move(*source.join));
    joins.push_back(SqlJoinBuilder("modules", ESqlJoinType::Left)
                        .alias(fmt::format("{}_modules", m_aliasWord))
                        .on("moduleId", source.moduleColumn)
                        .build());
    return joins;
}

std::string RepunetProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                        const SqlComparatorCallback& comparator,
                                                                        EOperationType operation)
{
    (void)operation;
    // Each name holds a placeholder for the alias word, so "event" turns the first one into
    // event_modules.vqReputation.
    const char* column = nullptr;
    switch (propertyIndex)
    {
    case RepunetProvider::Reputation:
        column = "{}_modules.vqReputation";
        break;
    case RepunetProvider::Popularity:
        column = "{}_modules.ciVolume";
        break;
    case RepunetProvider::Age:
        column = "{}_modules.ciAge";
        break;
    // The join request ignores the property index, so an unknown property is refused only here.
    default:
        throw UnsupportedRuleSyntax(
            "RepunetProviderSQLTranslator::getPropertyConditionStatement unsupported translation");
    }
    return comparator(
        SQLPropertyAccessStatement{ScalarAccess{fmt::format(fmt::runtime(column), m_aliasWord)}, &m_context});
}

}  // namespace rules
