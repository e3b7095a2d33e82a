#pragma once

#include <string>
#include <vector>

#include "rules/providers/AmsiProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// Where the properties of "Scripts" are stored: the script event's row of events_amsi with its
// application and script name rows, and two database functions that give an event's script text and
// its length. Only per-operation conditions can be translated: process conditions have no script.
class AmsiProviderSQLTranslator final : public AmsiProvider, public IRulesPropertiesProvidersSQLTranslator
{
public:
    // Throws UnsupportedRuleSyntax when the context translates process conditions.
    explicit AmsiProviderSQLTranslator(const ISqlTranslationContext& context);

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext& m_context;
};

}  // namespace rules
