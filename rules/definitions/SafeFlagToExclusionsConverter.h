#pragma once

#include "rules/definitions/IRuleConverter.h"

namespace rulez
{

// Finds the conditions of a rule on the module safe flag and reports the safe-module exclusions that
// would replace them, one per section and component. The document is not changed; a rule whose safe
// flags cannot be replaced that way (a flag under "ancestor", one that does not in effect ask for an
// unsafe module, or, unless the operator structure is ignored, one that is only a branch of its section)
// is Invalid.
class SafeFlagToExclusionsConverter : public IRuleConverter
{
public:
    explicit SafeFlagToExclusionsConverter(bool ignoreOperatorStructure)
        : m_ignoreOperatorStructure(ignoreOperatorStructure)
    {
    }

    RuleConversionResult convert(RuleDocument& document) override;
    dbc::RuleConversionFlags flags() const override { return dbc::RuleConversion_SafeFlagToExclusions; }

private:
    bool m_ignoreOperatorStructure;
};

}  // namespace rulez
