#pragma once

#include <cstdint>
#include <string>

namespace da
{

// A rule as automatic exclusions need it: its name, and its body, from which the rules library tells
// which kind of operation the rule concerns.
struct RuleInfoForAutoexclusion
{
    std::int32_t ruleId = 0;
    std::int32_t ruleFamilyId = 0;
    std::string ruleName;
    std::string ruleXml;
};

}  // namespace da
