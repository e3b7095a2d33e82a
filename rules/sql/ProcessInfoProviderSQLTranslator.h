#pragma once

#include <string>
#include <vector>

#include "rules/providers/ProcessInfoProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// Where the stored process rows keep the "ProcessInfo" properties: the command line and owner
// tables and the shortcut's directory and file rows, joined to the process of the event
// ("event_processes") or of its parent ("parent_event_processes") by the condition scope. Level,
// distance, risk score and sent bytes are not stored and are refused.
class ProcessInfoProviderSQLTranslator final : public ProcessInfoProvider, public IRulesPropertiesProvidersSQLTranslator
{
public:
    explicit ProcessInfoProviderSQLTranslator(const ISqlTranslationContext& context);

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext* m_context;
    std::string m_alias;  // "event" or "parent_event", chosen by the join request
};

}  // namespace rules
