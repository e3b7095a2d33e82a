#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rules/model/EOperationType.h"
#include "rules/sql/SQLPropertyAccessStatement.h"

namespace rules
{

// Turns one access statement into the comparison text; supplied by the comparator.
using SqlComparatorCallback = std::function<std::string(const SQLPropertyAccessStatement&)>;

// What a properties provider offers to the rule-to-SQL translation: where each property is stored.
// Made by `IPropertiesProvider::createSqlTranslator` for one translation context and used for one
// join request and one condition request. Unknown properties throw `UnsupportedRuleSyntax` with a
// message that names the translator and the operation and ends in "unsupported property".
class IRulesPropertiesProvidersSQLTranslator
{
public:
    virtual ~IRulesPropertiesProvidersSQLTranslator() = default;

    // The JOIN clauses the property's SQL needs, in order; empty when it needs none.
    virtual std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                   EOperationType operation) = 0;

    // Describes the property's location as one or more access statements, hands each to the callback
    // and returns the condition built from the callback's texts (the text unchanged when there is one).
    // Exceptions of the callback pass through.
    virtual std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                                      EOperationType operation) = 0;
};

}  // namespace rules
