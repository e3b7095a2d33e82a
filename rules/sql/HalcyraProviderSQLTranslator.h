#pragma once

#include <string>
#include <vector>

#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// "Safe" over stored events: the safe flags of a stored module are its targets rows (object type 16);
// a module is safe when it has one and the flag is set for the root group or the event's computer
// lies under the flagged group. The computer properties of the older components have no SQL form.
class HalcyraProviderSQLTranslator final : public IRulesPropertiesProvidersSQLTranslator
{
public:
    // The context outlives the translator.
    explicit HalcyraProviderSQLTranslator(const ISqlTranslationContext& context) : m_context(context) {}

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext& m_context;
    // Chosen by the last join request, used by the condition request that follows it.
    std::string m_aliasWord = "event";
    std::string m_moduleColumn = "event_processes.moduleId";
};

}  // namespace rules
