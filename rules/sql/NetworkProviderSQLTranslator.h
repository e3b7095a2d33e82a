#pragma once

#include <string>
#include <vector>

#include "rules/providers/NetworkProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

// Where the "Network" properties of a stored event are: the address text in the file-name column
// (events.fileId), the URL or host name in the directory-name column (events.dirId), the port in
// events.port, the identified protocol and its direction in events_protocol. Made for the event's
// own conditions only; the source addresses have no stored form.
class NetworkProviderSQLTranslator final : public NetworkProvider, public IRulesPropertiesProvidersSQLTranslator
{
public:
    explicit NetworkProviderSQLTranslator(const ISqlTranslationContext* context);

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext* m_context;
};

}  // namespace rules
