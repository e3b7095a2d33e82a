/*
 * Creates a description with name and severity set and the rest at defaults, still writable until
 * shared as const.
 */
#include "events/model/RuleDescription.h"

namespace rules
{

std::shared_ptr<RuleDescription> makeRuleDescription(std::u16string name, std::int32_t severity)
{
    auto description = std::make_shared<RuleDescription>();
    description->name = std::move(name);
    description->severity = severity;
    return description;
}

}  // namespace rules
