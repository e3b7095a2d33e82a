#pragma once

#include <string>
#include <vector>

#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// Where stored logon and logoff events keep what "UserLogonData" asks: a remote logon's host name in
// the directory the event row references, its address text in the file the row references, its port
// in the row itself, and the other logon details in the row's user-data record. A logoff answers the
// logon type only.
class UserLogonDataProviderSQLTranslator final : public IRulesPropertiesProvidersSQLTranslator
{
public:
    // The context outlives the translator.
    explicit UserLogonDataProviderSQLTranslator(const ISqlTranslationContext& context) : m_context(context) {}

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext& m_context;
};

}  // namespace rules
