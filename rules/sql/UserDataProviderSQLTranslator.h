#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/providers/UserDataProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// Where "TargetUser" and "DoneByUser" are stored: the event's row of events_user_data points at
// the target and the acting account in process_owners. Only the user activity operations have
// these rows, and only per-operation conditions can be translated.
class UserDataProviderSQLTranslator final : public UserDataProvider, public IRulesPropertiesProvidersSQLTranslator
{
public:
    // Throws UnsupportedRuleSyntax when the context translates process conditions.
    UserDataProviderSQLTranslator(const ISqlTranslationContext& context, std::int32_t userSelector);

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

    // The event's row of events_user_data, which both user translators start from.
    static std::string userDataJoin();

private:
    // The alias of the account's process_owners row.
    std::string ownerAlias() const;

    const ISqlTranslationContext& m_context;
};

}  // namespace rules
