#pragma once

#include "rules/definitions/IRuleConverter.h"

namespace rulez
{

// Renames the old condition keywords "isset" and "isnotset" to "isnotempty" and "isempty".
class IsSetToIsNotEmptyConverter : public IRuleConverter
{
public:
    RuleConversionResult convert(RuleDocument& document) override;
    dbc::RuleConversionFlags flags() const override { return dbc::RuleConversion_IsSetToIsNotEmpty; }
};

}  // namespace rulez
