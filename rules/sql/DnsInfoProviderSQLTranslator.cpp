/*
 * Maps the two query properties of a DNS request to the file name row of the event: the join
 * request brings that row in, and the condition request hands the comparator either the name or an
 * expression for its length. No state passes between the two calls; they agree through the alias
 * event_files, which both spell out and which must stay the same in both.
 */
#include "rules/sql/DnsInfoProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/DnsInfoProvider.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

std::vector<std::string> DnsInfoProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                     EOperationType operation)
{
    // Other properties are refused before any join is built, and the condition request refuses
    // them again in its switch.
    if (operation != EOperationType::DnsRequest ||
        (propertyIndex != DnsInfoProvider::DnsQuery && propertyIndex != DnsInfoProvider::DnsQueryLength))
        throw UnsupportedRuleSyntax("DnsInfoProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    return {SqlJoinBuilder("files", ESqlJoinType::Left)
                .alias(fmt::format("{}_files", "event"))
                .on("fileId", "events.fileId")
                .build()};
}

std::string DnsInfoProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                        const SqlComparatorCallback& comparator,
                                                                        EOperationType operation)
{
    if (operation != EOperationType::DnsRequest)
        throw UnsupportedRuleSyntax("DnsInfoProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    SQLPropertyAccessStatement access;
    access.context = &m_context;
    switch (propertyIndex)
    {
    case DnsInfoProvider::DnsQuery:
        access.access = CaseInsensitiveTextAccess{fmt::format("{0}_files.fileName", "event"), ""};
        break;
    case DnsInfoProvider::DnsQueryLength:
        // Macros are expanded first, which leaves {0} in place for the alias word. The resulting
        // format text exists only at run time, hence fmt::runtime.
        access.access =
            ScalarAccess{fmt::format(fmt::runtime(m_context.expandMacros("#STRLEN({0}_files.fileName)")), "event")};
        break;
    default:
        throw UnsupportedRuleSyntax("DnsInfoProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    }
    return comparator(access);
}

}  // namespace rules
