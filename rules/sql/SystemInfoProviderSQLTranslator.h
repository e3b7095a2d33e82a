#pragma once

#include <string>
#include <vector>

#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// Where the stored computers keep what "SystemInfo" asks: the clients row of the process's computer
// and, for the version text, its operating-system description. Tags have no SQL form. The aliases
// follow the process the condition is on: the event's ("event") or its parent's ("parent_event").
class SystemInfoProviderSQLTranslator final : public IRulesPropertiesProvidersSQLTranslator
{
public:
    // The context outlives the translator.
    explicit SystemInfoProviderSQLTranslator(const ISqlTranslationContext& context) : m_context(context) {}

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext& m_context;
    // Chosen by the last join request, used by the condition request that follows it.
    std::string m_aliasWord = "event";
};

}  // namespace rules
