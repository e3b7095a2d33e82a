/*
 * Translates conditions on logon details into SQL, where the property decides which table is read:
 * directories, files, the user-data row or the events row itself. One check of property and
 * operation guards both requests, and each then switches on the property. The two switches have to
 * stay in step, because every alias used in a condition must come from the join returned for the
 * same property.
 */
#include "rules/sql/UserLogonDataProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/UserLogonDataProvider.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{
namespace user_logon_sql_detail
{

// Every alias of this translator is made from the word "event", whatever the condition scope.
constexpr const char* kAliasWord = "event";

bool isTranslatable(unsigned propertyIndex, EOperationType operation)
{
    // A logon accepts each property up to ElevatedToken, so this bound relies on the enumerator
    // order. Hostname therefore passes with UserLogin but is refused with UserLogout.
    if (operation == EOperationType::UserLogin)
        return propertyIndex <= UserLogonDataProvider::ElevatedToken;
    return operation == EOperationType::UserLogout && propertyIndex == UserLogonDataProvider::LogonType;
}

std::string leftJoin(const char* table, const char* aliasFormat, const char* column, const char* expression)
{
    // The alias format arrives as a parameter, so it is wrapped in fmt::runtime instead of being
    // checked at compile time; "{}_files" becomes event_files. The left join keeps events that
    // have no matching row.
    return SqlJoinBuilder(table, ESqlJoinType::Left)
        .alias(fmt::format(fmt::runtime(aliasFormat), kAliasWord))
        .on(column, expression)
        .build();
}

}  // namespace user_logon_sql_detail

std::vector<std::string> UserLogonDataProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                           EOperationType operation)
{
    using user_logon_sql_detail::leftJoin;
    if (!user_logon_sql_detail::isTranslatable(propertyIndex, operation))
        throw UnsupportedRuleSyntax(
            "UserLogonDataProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    switch (propertyIndex)
    {
    case UserLogonDataProvider::Hostname:
        return {leftJoin("directories", "{}_directories", "dirId", "events.dirId")};
    case UserLogonDataProvider::Port:
        // The port is read from events itself, so there is nothing to join.
        return {};
    // Both address families are read from the same file name and need the same join; only the
    // access type in the condition tells them apart.
    case UserLogonDataProvider::IpAddressV4:
    case UserLogonDataProvider::IpAddressV6:
        return {leftJoin("files", "{}_files", "fileId", "events.fileId")};
    // Serves the logon type, the package and process names and the elevated token, which the
    // condition request reads from event_user_data.
    default:
        return {leftJoin("events_user_data", "{}_user_data", "eventId", "events.eventId")};
    }
}

std::string UserLogonDataProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                              const SqlComparatorCallback& comparator,
                                                                              EOperationType operation)
{
    using user_logon_sql_detail::kAliasWord;
    if (!user_logon_sql_detail::isTranslatable(propertyIndex, operation))
        throw UnsupportedRuleSyntax(
            "UserLogonDataProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    SQLPropertyAccessStatement access;
    access.context = &m_context;
    switch (propertyIndex)
    {
    case UserLogonDataProvider::LogonType:
        access.access = ScalarAccess{fmt::format("{}_user_data.logonType", kAliasWord)};
        break;
    case UserLogonDataProvider::Hostname:
        access.access = CaseInsensitiveTextAccess{fmt::format("{}_directories.dirName", kAliasWord), ""};
        break;
    case UserLogonDataProvider::Port:
        access.access = ScalarAccess{"events.port"};
        break;
    // The address is stored as text in fileName. The separate access types tell the comparator
    // which family to compare, which a plain text access would not.
    case UserLogonDataProvider::IpAddressV4:
        access.access = IpV4Access{fmt::format("{}_files.fileName", kAliasWord)};
        break;
    case UserLogonDataProvider::IpAddressV6:
        access.access = IpV6Access{fmt::format("{}_files.fileName", kAliasWord)};
        break;
    case UserLogonDataProvider::AuthenticationPackageName:
        access.access = CaseInsensitiveTextAccess{fmt::format("{}_user_data.authPackageName", kAliasWord), ""};
        break;
    case UserLogonDataProvider::LogonProcessName:
        access.access = CaseInsensitiveTextAccess{fmt::format("{}_user_data.logonProcessName", kAliasWord), ""};
        break;
    // The check above has bounded the property, leaving this branch to ElevatedToken. An
    // enumerator added before it without its own case would be compared with the elevatedToken
    // column.
    default:
        access.access = ScalarAccess{fmt::format("{}_user_data.elevatedToken", kAliasWord)};
        break;
    }
    return comparator(access);
}

}  // namespace rules
