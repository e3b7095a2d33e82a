#pragma once

#include <string>
#include <vector>

#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// Where stored modules keep what "Repunet" asks: the reputation columns of the module the condition
// is evaluated on, compared as stored (the score computed in memory is not applied).
class RepunetProviderSQLTranslator final : public IRulesPropertiesProvidersSQLTranslator
{
public:
    // The context outlives the translator.
    explicit RepunetProviderSQLTranslator(const ISqlTranslationContext& context) : m_context(context) {}

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext& m_context;
    // Chosen by the last join request, used by the condition request that follows it.
    std::string m_aliasWord = "event";
};

}  // namespace rules
