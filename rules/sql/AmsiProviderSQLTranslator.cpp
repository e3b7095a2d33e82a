/*
 * Translates conditions on AMSI script properties into SQL. For a property, one method names the
 * tables to join and the other builds the column or function access and hands it to the comparator
 * callback, which writes the condition. The two methods share no state but must agree on the table
 * aliases, which all start with kAliasWord. An unknown property index makes either of them throw.
 */
#include "rules/sql/AmsiProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

namespace amsi_provider_sql_detail
{

// Per-operation conditions are written over the event's own rows, whatever the scope.
constexpr std::string_view kAliasWord = "event";

// The alias comes out as event_events_amsi, the name that the hash conditions and the joins of the
// name rows refer to. As a left join it keeps events that have no AMSI row.
std::string scriptEventJoin()
{
    // A long script is stored in several rows; the first carries the hashes and names, and joining only
    // that one keeps each event once in the result.
    return SqlJoinBuilder("events_amsi", ESqlJoinType::Left)
        .alias(fmt::format("{}_events_amsi", kAliasWord))
        .on("eventId", "events.eventId")
        .on("id", "(SELECT MIN(first_fragment.id) FROM events_amsi first_fragment WHERE first_fragment.eventId = "
                  "events.eventId)")
        .build();
}

// Both formats take the alias word: "{}_script_app" becomes event_script_app, and
// "{}_events_amsi.scriptApplicationId" becomes event_events_amsi.scriptApplicationId. They arrive
// as parameters, hence fmt::runtime.
std::string namedRowJoin(const char* table, std::string_view aliasFormat, std::string_view idColumnFormat)
{
    return SqlJoinBuilder(table, ESqlJoinType::Left)
        .alias(fmt::format(fmt::runtime(aliasFormat), kAliasWord))
        .on("id", fmt::format(fmt::runtime(idColumnFormat), kAliasWord))
        .build();
}

}  // namespace amsi_provider_sql_detail

AmsiProviderSQLTranslator::AmsiProviderSQLTranslator(const ISqlTranslationContext& context) : m_context(context)
{
    if (context.conditionScope() == SqlConditionScope_EventProcess)
        throw UnsupportedRuleSyntax("AmsiProviderSQLTranslator can not provide statements for processes!");
}

std::vector<std::string> AmsiProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                  EOperationType operation)
{
    (void)operation;
    using namespace amsi_provider_sql_detail;
    switch (propertyIndex)
    {
    case Script:
    case ScriptLength:
        // Script text and length come from database functions called with events.eventId, so no
        // table has to be joined.
        return {};
    case ScriptSha1:
    case ScriptSha256:
        return {scriptEventJoin()};
    case ScriptApplication:
        // The order matters: the second join reads an id column of event_events_amsi, which the
        // first one introduces.
        return {scriptEventJoin(),
                namedRowJoin("amsi_scripts_applications", "{}_script_app", "{}_events_amsi.scriptApplicationId")};
    case ScriptName:
        return {scriptEventJoin(), namedRowJoin("amsi_scripts_names", "{}_script_name", "{}_events_amsi.scriptNameId")};
    default:
        throw UnsupportedRuleSyntax("AmsiProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    }
}

std::string AmsiProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                     const SqlComparatorCallback& comparator,
                                                                     EOperationType operation)
{
    (void)operation;
    using amsi_provider_sql_detail::kAliasWord;
    // Macros are expanded before formatting, because fmt would take the braces of
    // #FUNCTION.CALL{...} for a replacement field of its own.
    const auto functionOfEvent = [this](std::string_view call) {
        return fmt::format(fmt::runtime(m_context.expandMacros(call)), kAliasWord);
    };
    // The text access is only a starting value; each supported case replaces it with the kind that
    // fits its column: text, scalar or binary.
    SQLPropertyAccessStatement access{CaseInsensitiveTextAccess{}, &m_context};
    switch (propertyIndex)
    {
    case Script:
        access.access =
            CaseInsensitiveTextAccess{functionOfEvent("#FUNCTION.CALL{fnGetAmsiScript}(events.eventId)"), ""};
        break;
    case ScriptLength:
        access.access = ScalarAccess{functionOfEvent("#FUNCTION.CALL{fnGetAmsiScriptLength}(events.eventId)")};
        break;
    case ScriptSha1:
        access.access = BinaryAccess{fmt::format("{0}_events_amsi.scriptSha1", kAliasWord)};
        break;
    case ScriptSha256:
        access.access = BinaryAccess{fmt::format("{0}_events_amsi.scriptSha256", kAliasWord)};
        break;
    case ScriptApplication:
        access.access = CaseInsensitiveTextAccess{fmt::format("{0}_script_app.scriptApplication", kAliasWord), ""};
        break;
    case ScriptName:
        access.access = CaseInsensitiveTextAccess{fmt::format("{0}_script_name.scriptName", kAliasWord), ""};
        break;
    default:
        throw UnsupportedRuleSyntax("AmsiProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    }
    return comparator(access);
}

}  // namespace rules
