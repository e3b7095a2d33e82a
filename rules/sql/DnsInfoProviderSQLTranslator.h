#pragma once

#include <string>
#include <vector>

#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

class ISqlTranslationContext;

// Where stored DNS lookups keep what "DnsInfo" asks: the queried name is the file name the event row
// references. The answers are not stored, so only the query and its length have an SQL form, and
// only in the operation part of a rule of the "DnsRequest" type.
class DnsInfoProviderSQLTranslator final : public IRulesPropertiesProvidersSQLTranslator
{
public:
    // The context outlives the translator.
    explicit DnsInfoProviderSQLTranslator(const ISqlTranslationContext& context) : m_context(context) {}

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    const ISqlTranslationContext& m_context;
};

}  // namespace rules
