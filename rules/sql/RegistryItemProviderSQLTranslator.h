#pragma once

#include <string>
#include <vector>

#include "rules/providers/RegistryItemProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

// Where the "RegistryItem" properties of a stored registry event are: the key like a file path
// (prefix in events.mountPoint, parent key in directories, last part in files), the value size plus
// one in events.port, the value itself in stored_registry_entries and stored_registry_strings.
// Made for the event's own conditions only.
class RegistryItemProviderSQLTranslator final : public RegistryItemProvider,
                                                public IRulesPropertiesProvidersSQLTranslator
{
public:
    explicit RegistryItemProviderSQLTranslator(const ISqlTranslationContext* context);

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext* m_context;
};

}  // namespace rules
