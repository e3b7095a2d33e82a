#include "rules/definitions/IsSetToIsNotEmptyConverter.h"

#include "common/utils/TextConversion.h"
#include "rules/definitions/RuleConversionQueries.h"
#include "rules/definitions/RuleDocument.h"

namespace rulez
{

RuleConversionResult IsSetToIsNotEmptyConverter::convert(RuleDocument& document)
{
    RuleConversionResult result;
    if (document.empty())
        return result;
    const pugi::xml_node definition = findConvertedDefinition(document.node);
    if (!definition)
        return result;
    const pugi::xpath_node_set selected = conversionQueries().issetOperators.evaluate_node_set(definition);
    for (const pugi::xpath_node& found : selected)
    {
        pugi::xml_attribute attribute = found.attribute();
        attribute.set_value(utils::equalsIgnoringAsciiCase(attribute.value(), "isset") ? "isnotempty" : "isempty");
    }
    if (!selected.empty())
        result.status = RuleConversionStatus::Converted;
    return result;
}

}  // namespace rulez
