#pragma once

#include "db/schema/IStoredRuleConverter.h"
#include "rules/definitions/RuleConversionResult.h"

namespace rulez
{

struct RuleDocument;

// Rewrites one older form of rule or exclusion documents into the current one, in place. Every
// converter accepts an empty document and leaves it unchanged.
class IRuleConverter
{
public:
    virtual ~IRuleConverter() = default;
    virtual RuleConversionResult convert(RuleDocument& document) = 0;
    // The conversion this converter does; none for a chain.
    virtual dbc::RuleConversionFlags flags() const = 0;
};

}  // namespace rulez
