#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"

namespace rulez
{

// Checks a "definition" or "rule" subtree for stray markup: unknown elements, attributes an
// element may not carry, and text beside attributes or child elements. Stops at the first
// problem and fills error with it.
bool validateRuleMarkup(const pugi::xml_node& node, utils::ErrorInfo& error);

// The rule's "definition" printed as UTF-8 (four-space indent, no escaping); empty without one.
std::string getDefinitionXml(const pugi::xml_document& document);

// The name of a stored rule whose XML may no longer parse, found in the raw text; the CDATA
// wrapper is removed. "<Invalid Rule Name>" when there is none.
std::string extractRuleName(std::string_view text);

}  // namespace rulez
