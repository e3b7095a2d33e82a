#pragma once

#include <string>
#include <vector>

#include "rules/providers/UserGroupDataProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// Where "UserGroupData" is stored: the event's row of events_user_data points at the group in
// user_groups. Only membership changes have a group, and only per-operation conditions can be
// translated.
class UserGroupDataProviderSQLTranslator final : public UserGroupDataProvider,
                                                 public IRulesPropertiesProvidersSQLTranslator
{
public:
    // Throws UnsupportedRuleSyntax when the context translates process conditions.
    explicit UserGroupDataProviderSQLTranslator(const ISqlTranslationContext& context);

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext& m_context;
};

}  // namespace rules
