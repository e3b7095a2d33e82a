#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "common/localization/LocalizedString.h"
#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/ICondition.h"
#include "rules/language/ConditionBuildContext.h"

namespace rules
{

class IPropertiesProvider;

// Turns one "condition" element, whose component and property the definition parser has resolved,
// into a registered condition: the keyword (already lower-cased) chooses the comparison among the
// operators the property type accepts; a negative keyword registers a LogicalNot over it. Returns
// the id, or kNoConditionId after recording the first error (message 219 for a keyword the type
// does not accept; the builders record their own).
ConditionId createTypedCondition(const ConditionBuildContext& context, EPropertyType type,
                                 IPropertiesProvider& provider, unsigned propertyIndex,
                                 std::u16string_view propertyName, std::u16string_view keyword,
                                 const pugi::xml_node& condition);

// Nothing when the keyword is neither of the two; otherwise the builder's id, negated for the
// negative keyword, or kNoConditionId when the builder failed.
std::optional<ConditionId> matchKeywordPair(const ConditionBuildContext& context, std::u16string_view positive,
                                            std::u16string_view negative, const std::function<ConditionId()>& builder,
                                            std::u16string_view keyword);

// The comparison IsEmpty, which holds the type's empty value; message 218 when the element carries
// a non-empty "value".
ConditionId createEmptinessCondition(const ConditionBuildContext& context, EPropertyType type,
                                     IPropertiesProvider& provider, unsigned propertyIndex, std::u16string_view keyword,
                                     const pugi::xml_node& condition);

// Message 219: "<keyword>" condition is not supported for the <display name> properties.
utils::LocalizedString makeUnsupportedConditionMessage(std::u16string_view keyword, std::string_view displayName);

}  // namespace rules
