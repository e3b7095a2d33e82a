/*
 * Turns a condition on a computer's properties into SQL in two steps: the join request names the
 * tables that lead from the process to its clients row, and the condition request hands a column
 * expression to the caller's comparator, which writes the comparison. Both steps build their table
 * aliases from m_aliasWord, so the joins for a property have to be asked for before its condition.
 */
#include "rules/sql/SystemInfoProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/SystemInfoProvider.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

std::vector<std::string> SystemInfoProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                        EOperationType operation)
{
    (void)operation;
    // Any scope other than the event process selects the parent's tables.
    m_aliasWord = m_context.conditionScope() == SqlConditionScope_EventProcess ? "event" : "parent_event";
    // Properties are accepted by range, so an enumerator placed after IsServer is refused until
    // this bound is moved.
    if (propertyIndex > SystemInfoProvider::IsServer || propertyIndex == SystemInfoProvider::Tags)
        throw UnsupportedRuleSyntax(
            "SystemInfoProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    // For the event process this joins clients as event_clients on groupId and
    // event_processes.clientId. The processes alias is not joined here, so the surrounding query
    // has to supply it.
    std::vector<std::string> joins{SqlJoinBuilder("clients", ESqlJoinType::Left)
                                       .alias(fmt::format("{}_clients", m_aliasWord))
                                       .on("groupId", fmt::format("{0}_processes.clientId", m_aliasWord))
                                       .build()};
    // Comes second because its condition refers to the clients alias made just above. As an inner
    // join it drops rows without a matching description, including those for which the left join
    // found no clients row.
    if (propertyIndex == SystemInfoProvider::SystemVersion)
        joins.push_back(SqlJoinBuilder("os_descriptions", ESqlJoinType::Inner)
                            .alias(fmt::format("{}_os_descriptions", m_aliasWord))
                            .on("id", fmt::format("{}_clients.osVersionId", m_aliasWord))
                            .build());
    return joins;
}

std::string SystemInfoProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                           const SqlComparatorCallback& comparator,
                                                                           EOperationType operation)
{
    (void)operation;
    SQLPropertyAccessStatement access;
    access.context = &m_context;
    switch (propertyIndex)
    {
    case SystemInfoProvider::SystemType:
        access.access = ScalarAccess{fmt::format("{}_clients.osFamilyId", m_aliasWord)};
        break;
    case SystemInfoProvider::SystemVersion:
        // This alias exists only through the extra join made for SystemVersion.
        access.access = CaseInsensitiveTextAccess{fmt::format("{}_os_descriptions.description", m_aliasWord), ""};
        break;
    case SystemInfoProvider::SystemArchitecture:
        access.access = ScalarAccess{fmt::format("{}_clients.osArchitectureId", m_aliasWord)};
        break;
    case SystemInfoProvider::IsServer:
        access.access = ScalarAccess{fmt::format("{}_clients.osIsServer", m_aliasWord)};
        break;
    default:
        throw UnsupportedRuleSyntax(
            "SystemInfoProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    }
    return comparator(access);
}

}  // namespace rules
