/*
 * Holds the XPath queries with which rule conversions find conditions and operators, shared
 * through conversionQueries, and locates the definition inside a loaded document.
 */
#include "rules/definitions/RuleConversionQueries.h"

#include <string>

#include <fmt/format.h>

namespace rulez
{

namespace
{

// Two arguments of translate in one piece: XPath 1.0 has no lower-case function, so A to Z are
// mapped one by one and other letters stay as they are.
constexpr const char* kAlphabets = "'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz'";

std::string halcyraFilter()
{
    // A condition without a property matches too, as the missing attribute compares as empty text;
    // condition and value only have to exist.
    return fmt::format("condition[translate(@component,{0})='halcyra' and translate(@property,{0})!='safe' and "
                       "@condition and @value]",
                       kAlphabets);
}

}  // namespace

RuleConversionQueries::RuleConversionQueries()
    : directHalcyraConditions(halcyraFilter().c_str()),
      anyHalcyraConditionBelow(fmt::format(".//{}", halcyraFilter()).c_str()),
      singleChild("count(*)=1"),
      andOperatorChild(fmt::format("operator[translate(@type,{})='and']", kAlphabets).c_str()),
      halcyraConditionsOfOrChildren(
          fmt::format("operator[translate(@type,{})='or']/{}", kAlphabets, halcyraFilter()).c_str()),
      issetOperators(fmt::format(".//condition[translate(@condition,{0})='isset' or "
                                 "translate(@condition,{0})='isnotset']/@condition",
                                 kAlphabets)
                         .c_str()),
      safeFlagConditions(
          fmt::format(".//condition[(translate(@component,{0})='halcyra' or translate(@component,{0})='clienthalcyra') "
                      "and translate(@property,{0})='safe' and (translate(@condition,{0})='is' or "
                      "translate(@condition,{0})='isnot') and @value]",
                      kAlphabets)
              .c_str())
{
}

const RuleConversionQueries& conversionQueries()
{
    // Initialized at the first call, and once even when several threads arrive together.
    static const RuleConversionQueries queries;
    return queries;
}

pugi::xml_node findConvertedDefinition(const pugi::xml_node& documentNode)
{
    // A missing rule gives an empty node, whose child is empty too, so no check is needed between
    // the steps.
    if (const pugi::xml_node definition = documentNode.child("rule").child("definition"))
        return definition;
    return documentNode.child("definition");
}

}  // namespace rulez
