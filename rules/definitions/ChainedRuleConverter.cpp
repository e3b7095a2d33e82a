/*
 * Passes one document through a list of converters, so each one works on what those before it
 * left. Status and targets are merged into a running result in which later converters override
 * earlier ones; other fields of the single results are not taken over.
 */
#include "rules/definitions/ChainedRuleConverter.h"

#include <utility>

#include "rules/definitions/RuleDocument.h"

namespace rulez
{

RuleConversionResult invalidConversion(RuleDocument& document)
{
    // Emptied so that a refused rule leaves no partly converted content behind.
    document.clear();
    RuleConversionResult result;
    result.status = RuleConversionStatus::Invalid;
    return result;
}

void ChainedRuleConverter::add(std::unique_ptr<IRuleConverter> converter)
{
    if (converter)
        m_converters.push_back(std::move(converter));
}

RuleConversionResult ChainedRuleConverter::convert(RuleDocument& document)
{
    return convertFiltered(document, Filter());
}

RuleConversionResult ChainedRuleConverter::convertFiltered(RuleDocument& document, const Filter& filter)
{
    RuleConversionResult running;
    for (const std::unique_ptr<IRuleConverter>& converter : m_converters)
    {
        // An empty std::function tests false, which is how convert admits every converter.
        if (filter && !filter(converter->flags()))
            continue;
        RuleConversionResult result = converter->convert(document);
        if (!result.targets.empty())
            running.targets = std::move(result.targets);
        if (result.status != RuleConversionStatus::Unchanged)
            running.status = result.status;
    }
    return running;
}

}  // namespace rulez
