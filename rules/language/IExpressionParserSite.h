#pragma once

#include <memory>
#include <string_view>

#include "rules/conditions/ICondition.h"

namespace rules
{

class IPropertiesProvider;

// What the definition parser needs of the rule engine being built: its rule components and its one
// condition table. The engine guards both with its own lock while a rule compiles.
class IExpressionParserSite
{
public:
    virtual ~IExpressionParserSite() = default;

    // The registered provider of the component, names compared without regard to case; null when
    // the engine has no such component.
    virtual IPropertiesProvider* findPropertiesProvider(std::u16string_view componentName) = 0;

    // Takes the condition into the table and returns its id. A condition equal to one already
    // registered (same hash and equals) is destroyed and the present one's id is returned, so
    // rules that repeat a condition share one id.
    virtual ConditionId addCondition(std::unique_ptr<ICondition> condition) = 0;
};

}  // namespace rules
