/*
 * Translates conditions on the group of a membership change into SQL. The joins go from the events
 * row to its user-data row, using the text supplied by the account translator, and then to
 * user_groups; the condition request picks a column of that last table and passes it to the
 * comparator. The two requests share only the fixed group alias.
 */
#include "rules/sql/UserGroupDataProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"
#include "rules/sql/UserDataProviderSQLTranslator.h"

namespace rules
{

namespace user_group_data_provider_sql_detail
{

// Has to stay equal to the word used by UserDataProviderSQLTranslator, because the join below
// refers to event_user_data, an alias that is created there.
constexpr std::string_view kAliasWord = "event";

bool isMembershipChange(EOperationType operation) noexcept
{
    // Narrower than the account translator's test: a UserLogin event is accepted there but refused
    // here.
    return operation == EOperationType::UserAddToGroup || operation == EOperationType::UserRemoveFromGroup;
}

std::string groupAlias()
{
    return fmt::format("{}_user_groups", kAliasWord);
}

}  // namespace user_group_data_provider_sql_detail

UserGroupDataProviderSQLTranslator::UserGroupDataProviderSQLTranslator(const ISqlTranslationContext& context)
    : m_context(context)
{
    // After this check the aliases can name the event's own rows without looking at the scope
    // again.
    if (context.conditionScope() == SqlConditionScope_EventProcess)
        throw UnsupportedRuleSyntax("UserGroupDataProviderSQLTranslator can not provide statements for processes!");
}

std::vector<std::string> UserGroupDataProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                           EOperationType operation)
{
    using namespace user_group_data_provider_sql_detail;
    if (!isMembershipChange(operation) || propertyIndex > SidNameUse)
        throw UnsupportedRuleSyntax(
            "UserGroupDataProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    // The user-data join has to come first, since the group is found through
    // event_user_data.userGroupId. Taking its text from the account translator keeps the two
    // identical, so the join can be recognised as a repeat when a rule asks about both an account
    // and a group. The left join keeps an event whose group row is absent, with nulls in the group
    // columns.
    return {UserDataProviderSQLTranslator::userDataJoin(),
            SqlJoinBuilder("user_groups", ESqlJoinType::Left)
                .alias(groupAlias())
                .on("ugId", fmt::format("{}_user_data.userGroupId", kAliasWord))
                .build()};
}

std::string UserGroupDataProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                              const SqlComparatorCallback& comparator,
                                                                              EOperationType operation)
{
    using namespace user_group_data_provider_sql_detail;
    if (!isMembershipChange(operation) || propertyIndex > SidNameUse)
        throw UnsupportedRuleSyntax(
            "UserGroupDataProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    const std::string alias = groupAlias();
    SQLPropertyAccessStatement access{CaseInsensitiveTextAccess{}, &m_context};
    // Sid and GroupName are compared as text without regard to case, and what remains within the
    // range is compared as the plain sidNameUse value.
    if (propertyIndex == Sid)
        // The column keeps SIDs byte for byte (binary collation) as the agents wrote them; rules
        // compare the lower-cased text, as in memory.
        access.access = CaseInsensitiveTextAccess{fmt::format("LOWER({}.sid)", alias), ""};
    else if (propertyIndex == GroupName)
        access.access = CaseInsensitiveTextAccess{fmt::format("{}.groupName", alias), ""};
    else
        access.access = ScalarAccess{fmt::format("{}.sidNameUse", alias)};
    return comparator(access);
}

}  // namespace rules
