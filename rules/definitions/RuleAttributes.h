#pragma once

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "common/utils/Ticks.h"
#include "rules/definitions/ErrorInfo.h"

namespace rulez
{

// Copies the attribute's value (empty when absent). An empty value fills error with
// "\"<name>\" - a required attribute is missing" at the node and gives false.
bool readRequiredAttribute(std::u16string& value, const pugi::xml_node& node, const char* attributeName,
                           utils::ErrorInfo& error);

// An unsigned decimal read the way strtoul reads it (leading white space and a sign allowed,
// stopping at the first non-digit), 32 bits wide. Throws utils::xml::ParsingError at the node for
// a missing attribute or a text without a leading number or out of range.
std::uint32_t readUnsignedAttribute(const pugi::xml_node& node, const char* attributeName);

// A duration ("90s", "1h", "0"); throws utils::xml::ParsingError at the node for anything else.
utils::Ticks readDurationAttribute(const pugi::xml_node& node, const char* attributeName);

// The attribute "count", which must not be 0.
std::uint32_t readCount(const pugi::xml_node& node);

}  // namespace rulez
