#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace rulez
{

// The descriptive part of a rule, read without compiling the rule. The defaults are what a rule
// without the corresponding element gets.
struct RuleBodyDescription
{
    pugi::xml_node element;
    std::u16string name;
    std::int32_t targetPlatform = 3;  // 0 Windows, 1 OSX, 2 Linux, 3 Any, -1 an unknown name
    std::int32_t severityScore = 55;
    std::u16string category;
    std::u16string explanation;
    std::u16string benignCauses;
    std::u16string maliciousCauses;
    std::u16string recommendedActions;
    std::vector<std::u16string> mitreIds;
};

// What the metadata readers need of a "rule" element: its description, the position of its
// definition (empty when it has none) and its actions, bit n for entry n of the first ten rule
// actions.
struct RuleBody
{
    pugi::xml_node rule;
    RuleBodyDescription description;
    pugi::xml_node definition;
    std::uint16_t actions = 0;
};

}  // namespace rulez
