#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rules
{

// The descriptive record of a rule; immutable once shared.
struct RuleDescription
{
    std::u16string name;
    std::int32_t severity = 0;  // 0 to 100
    std::u16string category;
    std::u16string details;
    boost::uuids::uuid ruleGuid{};  // nil when the rule has none
    bool flag = false;
    std::vector<std::u16string> list;
    std::optional<std::u16string> text;
};

using RuleDescriptionPtr = std::shared_ptr<const RuleDescription>;

// A description for a rule known only by name and severity (agent alarms, stored-event matches).
// Callers may set the category and GUID before they share the object.
std::shared_ptr<RuleDescription> makeRuleDescription(std::u16string name, std::int32_t severity);

}  // namespace rules
