#pragma once

#include <cstdint>

#include <pugixml.hpp>

#include "rules/language/ExclusionSummary.h"
#include "rules/language/RuleBody.h"

// Reading the outline of a rule without compiling it. Element and attribute names are compared
// without regard to case. Every error throws utils::xml::ParsingError with a localized message
// and no position; the caller decides what becomes of what was filled so far.
namespace rulez
{

// Fills body (whose rule element the caller has set) from the rule element's description,
// definition and actions. With a summary, the simple conditions of the definition are gathered
// into it as well (the rule inside an exclusion).
void readRuleBody(RuleBody& body, ExclusionSummary* summary);

// Fills the description's fields from the children of its element (description.element).
void readRuleBodyDescription(RuleBodyDescription& description);

// The score of a "severity" element: 1 to 100, or Information 20, Warning 55, Threat 85.
std::int32_t parseSeverity(const pugi::xml_node& severity);

// The bit of an "action" element among the first ten rule actions; 0 for another name.
std::uint16_t readActionName(const pugi::xml_node& action);

// Checks the outline of a definition: process level elements with at most one sub-expression,
// operations only inside "operations", something to evaluate at all.
void checkDefinitionOutline(const pugi::xml_node& definition, ExclusionSummary* summary);

}  // namespace rulez
