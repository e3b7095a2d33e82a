/*
 * Translates conditions on the account an event is about, or on the account that acted, into joins
 * and column expressions. The path runs from the events row to its user-data row and from there to
 * one process_owners row, with the user selector deciding which account column is followed. Both
 * requests compute the owner alias afresh from the selector, so they agree without sharing any
 * changing state.
 */
#include "rules/sql/UserDataProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

namespace user_data_provider_sql_detail
{

// Per-operation conditions are written over the event's own rows, whatever the scope.
constexpr std::string_view kAliasWord = "event";

bool isUserActivity(EOperationType operation) noexcept
{
    // Relies on the order of the enumerators: whatever is declared between UserLogin and
    // UserRemoveFromGroup counts as user activity, including an operation inserted there later.
    return operation >= EOperationType::UserLogin && operation <= EOperationType::UserRemoveFromGroup;
}

}  // namespace user_data_provider_sql_detail

std::string UserDataProviderSQLTranslator::userDataJoin()
{
    using user_data_provider_sql_detail::kAliasWord;
    // The alias comes out as event_user_data. The group translator writes that name into its own
    // join, so it cannot be changed here alone.
    return SqlJoinBuilder("events_user_data", ESqlJoinType::Left)
        .alias(fmt::format("{}_user_data", kAliasWord))
        .on("eventId", "events.eventId")
        .build();
}

UserDataProviderSQLTranslator::UserDataProviderSQLTranslator(const ISqlTranslationContext& context,
                                                             std::int32_t userSelector)
    : UserDataProvider(userSelector), m_context(context)
{
    // Refusing the scope at construction means that neither request has to check it again.
    if (context.conditionScope() == SqlConditionScope_EventProcess)
        throw UnsupportedRuleSyntax("UserDataProviderSQLTranslator can not provide statements for processes!");
}

std::string UserDataProviderSQLTranslator::ownerAlias() const
{
    // The selector is part of the alias so that one query can join process_owners for both
    // accounts: event_target_user_process_owners and event_done_by_user_process_owners. Any
    // selector other than kTargetUser is treated as the acting user.
    return fmt::format("{}_{}_process_owners", user_data_provider_sql_detail::kAliasWord,
                       userSelector() == kTargetUser ? "target_user" : "done_by_user");
}

std::vector<std::string> UserDataProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                      EOperationType operation)
{
    using user_data_provider_sql_detail::kAliasWord;
    if (!user_data_provider_sql_detail::isUserActivity(operation) || propertyIndex > SidNameUse)
        throw UnsupportedRuleSyntax(
            "UserDataProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    const std::string userData = fmt::format("{}_user_data", kAliasWord);
    // The order matters, because the second join reads event_user_data, which the first
    // introduces. For the target user it matches ownerId with event_user_data.targetUserId. Both
    // are left joins, so an event without an account row still passes the joins, with nulls in the
    // owner columns.
    return {userDataJoin(),
            SqlJoinBuilder("process_owners", ESqlJoinType::Left)
                .alias(ownerAlias())
                .on("ownerId",
                    fmt::format("{}.{}", userData, userSelector() == kTargetUser ? "targetUserId" : "doneByUserId"))
                .build()};
}

std::string UserDataProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                         const SqlComparatorCallback& comparator,
                                                                         EOperationType operation)
{
    if (!user_data_provider_sql_detail::isUserActivity(operation) || propertyIndex > SidNameUse)
        throw UnsupportedRuleSyntax(
            "UserDataProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    const std::string alias = ownerAlias();
    SQLPropertyAccessStatement access{CaseInsensitiveTextAccess{}, &m_context};
    // The last branch takes whatever passed the range check and is neither Sid nor UserName, so a
    // property added below SidNameUse needs a branch of its own or it is compared with the
    // sidNameUse column.
    if (propertyIndex == Sid)
        // The column keeps SIDs byte for byte (binary collation) as the agents wrote them; rules
        // compare the lower-cased text, as in memory.
        access.access = CaseInsensitiveTextAccess{fmt::format("LOWER({}.sid)", alias), ""};
    else if (propertyIndex == UserName)
        access.access = CaseInsensitiveTextAccess{fmt::format("{}.username", alias), ""};
    else
        access.access = ScalarAccess{fmt::format("{}.sidNameUse", alias)};
    return comparator(access);
}

}  // namespace rules
