#pragma once

#include <pugixml.hpp>

namespace rulez
{

// The XPath queries of the rule conversions, compiled once per process. Attribute values are matched
// in ASCII lower case; element names are already lower case in a loaded rule document.
struct RuleConversionQueries
{
    RuleConversionQueries();

    // Conditions on the Halcyra component's computer and group properties ("safe" excluded).
    pugi::xpath_query directHalcyraConditions;
    pugi::xpath_query anyHalcyraConditionBelow;
    pugi::xpath_query singleChild;
    pugi::xpath_query andOperatorChild;
    pugi::xpath_query halcyraConditionsOfOrChildren;
    pugi::xpath_query issetOperators;
    // Conditions on the module safe flag, of the server's or the agent's view of the module.
    pugi::xpath_query safeFlagConditions;
};

const RuleConversionQueries& conversionQueries();

// The definition of a "rule" document, or the root of a document that is a "definition" itself.
pugi::xml_node findConvertedDefinition(const pugi::xml_node& documentNode);

}  // namespace rulez
