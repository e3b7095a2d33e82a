/*
 * Maps each registry property to the joins it needs and to the column expression that a comparator
 * turns into a condition. The two methods are tied together by table aliases: the condition names
 * aliases such as event_files that only the join statements for the same property introduce. Both
 * refuse a property index they do not know with UnsupportedRuleSyntax.
 */
#include "rules/sql/RegistryItemProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{
namespace registry_translator_detail
{

// Prefix of the aliases in both the joins and the conditions; both sides take it from here, so
// they stay in step.
constexpr const char* kAlias = "event";

// Shared by the string and integer values. As a left join it keeps events that have no stored
// entry, whose value columns then read as NULL.
std::string registryEntriesJoin()
{
    return SqlJoinBuilder("stored_registry_entries", ESqlJoinType::Left)
        .alias(fmt::format("{}_registry_entries", kAlias))
        .on("eventId", "events.eventId")
        .build();
}

}  // namespace registry_translator_detail

// The context is kept as a pointer and not owned, so it must outlive the translator. Null is
// accepted here; translationContextOf refuses it once a text comparison asks for the context.
RegistryItemProviderSQLTranslator::RegistryItemProviderSQLTranslator(const ISqlTranslationContext* context)
    : m_context(context)
{
}

std::vector<std::string> RegistryItemProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                          EOperationType operation)
{
    (void)operation;
    namespace detail = registry_translator_detail;
    switch (propertyIndex)
    {
    case Key:
        return {SqlJoinBuilder("files", ESqlJoinType::Left)
                    .alias(fmt::format("{}_files", detail::kAlias))
                    .on("fileId", "events.fileId")
                    .build(),
                SqlJoinBuilder("directories", ESqlJoinType::Left)
                    .alias(fmt::format("{}_directories", detail::kAlias))
                    .on("dirId", "events.dirId")
                    .build()};
    case ValueLength:
        return {};
    case StringValue:
        // The order matters: the strings join takes its stringValueId from the alias that the
        // entries join introduces.
        return {detail::registryEntriesJoin(),
                SqlJoinBuilder("stored_registry_strings", ESqlJoinType::Left)
                    .alias(fmt::format("{}_registry_strings", detail::kAlias))
                    .on("stringValueId", fmt::format("{}_registry_entries.stringValueId", detail::kAlias))
                    .build()};
    case IntValue:
        return {detail::registryEntriesJoin()};
    default:
        throw UnsupportedRuleSyntax(
            "RegistryItemProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    }
}

std::string RegistryItemProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                             const SqlComparatorCallback& comparator,
                                                                             EOperationType operation)
{
    (void)operation;
    const char* alias = registry_translator_detail::kAlias;
    // The always-false access is only a starting value; each handled case replaces it and the
    // default case throws, so the comparator never receives it.
    SQLPropertyAccessStatement statement{AlwaysFalseAccess{}, m_context};
    switch (propertyIndex)
    {
    case Key:
        statement.access = PathAccess{"events.mountPoint", fmt::format("{0}_directories.dirName", alias),
                                      fmt::format("{0}_files.fileName", alias)};
        break;
    case ValueLength:
        // The stored port column keeps the size plus one, so that no value and an empty value differ.
        statement.access = ScalarAccess{"events.port - 1"};
        break;
    case StringValue:
        // With the empty template, PropertyTypeStringBase can write an Is comparison as a plain
        // equality instead of a LIKE.
        statement.access = CaseInsensitiveTextAccess{fmt::format("{0}_registry_strings.stringValue", alias), ""};
        break;
    case IntValue:
        statement.access = ScalarAccess{fmt::format("{0}_registry_entries.intValue", alias)};
        break;
    default:
        throw UnsupportedRuleSyntax(
            "RegistryItemProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    }
    return comparator(statement);
}

}  // namespace rules
