#pragma once

#include <string_view>

#include <pugixml.hpp>

#include "rules/conditions/EComparisonOperator.h"
#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/ICondition.h"
#include "rules/language/ConditionBuildContext.h"

namespace rules
{

class IPropertiesProvider;

// Builders of the comparisons that take a value. The value text is converted by the provider's
// typed base of the property's type (parseValue, then parseNamedValue); a text neither accepts is
// message 242 at the condition element. Each returns the registered comparison's id, or
// kNoConditionId after recording its error; a failure registers nothing.

// The comparison of one "value" attribute under Is, Starts, Contains, Less, Greater or Ends.
ConditionId createSingleValueCondition(const ConditionBuildContext& context, EPropertyType type, EComparisonOperator op,
                                       IPropertiesProvider& provider, unsigned propertyIndex,
                                       std::u16string_view propertyName, const pugi::xml_node& condition);

// The comparison In over the values of the "item" children. keyword ("in" or "notin") only names
// the condition in message 218 when it carries a "value" of its own.
ConditionId createValueListCondition(const ConditionBuildContext& context, EPropertyType type,
                                     IPropertiesProvider& provider, unsigned propertyIndex,
                                     std::u16string_view propertyName, std::u16string_view keyword,
                                     const pugi::xml_node& condition);

}  // namespace rules
