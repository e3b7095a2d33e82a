#pragma once

#include <cstdint>

#include "db/schema/DatabaseUpdateArgs.h"

namespace dbc
{

// Bits of the conversions of stored rules and exclusions to newer rule forms.
enum RuleConversionFlags : std::uint32_t
{
    RuleConversion_None = 0,
    RuleConversion_RulesToTargets = 1,
    RuleConversion_IncidentToDetection = 2,
    RuleConversion_IsSetToIsNotEmpty = 4,
    // Safe-flag conditions become safe-module exclusions; no stored conversion runs it.
    RuleConversion_SafeFlagToExclusions = 8,
};

// Converts the stored rules and exclusions with the requested conversions and counts the converted
// items in the result. Supplied by the rules subsystem, which owns the rule forms.
class IStoredRuleConverter
{
public:
    virtual ~IStoredRuleConverter() = default;
    virtual void convert(std::uint32_t flags, DatabaseUpdateResult& result) = 0;
};

}  // namespace dbc
