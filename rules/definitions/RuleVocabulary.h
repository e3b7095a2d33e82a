#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace rulez
{

// Rule documents know 36 element names. Where an element is passed as a value it is its bit,
// 1 << its number; unknownElement stands for any other name.
using ElementBit = std::uint64_t;

namespace element
{
inline constexpr ElementBit definition = 1ull << 0;
inline constexpr ElementBit process = 1ull << 1;
inline constexpr ElementBit parentProcess = 1ull << 2;
inline constexpr ElementBit ancestor = 1ull << 3;
inline constexpr ElementBit operations = 1ull << 4;
inline constexpr ElementBit operation = 1ull << 5;
inline constexpr ElementBit logicalOperator = 1ull << 6;
inline constexpr ElementBit condition = 1ull << 7;
inline constexpr ElementBit name = 1ull << 8;
inline constexpr ElementBit message = 1ull << 9;
inline constexpr ElementBit rule = 1ull << 10;
inline constexpr ElementBit severity = 1ull << 11;
inline constexpr ElementBit guid = 1ull << 12;
inline constexpr ElementBit explanation = 1ull << 13;
inline constexpr ElementBit maliciousCauses = 1ull << 14;
inline constexpr ElementBit benignCauses = 1ull << 15;
inline constexpr ElementBit recommendedActions = 1ull << 16;
inline constexpr ElementBit description = 1ull << 17;
inline constexpr ElementBit category = 1ull << 18;
inline constexpr ElementBit body = 1ull << 19;
inline constexpr ElementBit actions = 1ull << 20;
inline constexpr ElementBit action = 1ull << 21;
inline constexpr ElementBit mitreAttackId = 1ull << 22;
inline constexpr ElementBit os = 1ull << 23;
inline constexpr ElementBit maliciousProcess = 1ull << 24;
inline constexpr ElementBit maliciousTarget = 1ull << 25;
inline constexpr ElementBit isSilent = 1ull << 26;
inline constexpr ElementBit sequence = 1ull << 27;
inline constexpr ElementBit detection = 1ull << 28;
inline constexpr ElementBit aggregateOn = 1ull << 29;
inline constexpr ElementBit property = 1ull << 30;
inline constexpr ElementBit threshold = 1ull << 31;
inline constexpr ElementBit cardinality = 1ull << 32;
inline constexpr ElementBit ruleRefs = 1ull << 33;
inline constexpr ElementBit ruleRef = 1ull << 34;
inline constexpr ElementBit item = 1ull << 35;
inline constexpr ElementBit unknownElement = 1ull << 36;
}  // namespace element

// The attribute names by number.
namespace attribute
{
inline constexpr int logicalOperator = 0;
inline constexpr int type = 1;
inline constexpr int component = 2;
inline constexpr int property = 3;
inline constexpr int condition = 4;
inline constexpr int value = 5;
inline constexpr int distance = 6;
inline constexpr int unique = 7;
inline constexpr int name = 8;
inline constexpr int process = 9;
}  // namespace attribute

// The name of the lowest bit set.
std::string_view elementName(ElementBit element) noexcept;
// The element of a name (ASCII letters compared without regard to case), unknownElement if none.
ElementBit elementFromName(std::string_view name) noexcept;
std::string_view attributeName(int number) noexcept;
// The attributes an element may carry; empty for the elements that may carry none.
const std::vector<int>& allowedAttributes(ElementBit element);
inline const std::vector<int>& elementAttributes(ElementBit element)
{
    return allowedAttributes(element);
}

bool findChildElement(const pugi::xml_node& node, ElementBit element, pugi::xml_node& child);
// Steps cursor to the next child of parent that is the element (any letter case), starting at the
// first child when cursor is empty. False, with cursor emptied, when there is none left.
bool nextChildElement(const pugi::xml_node& parent, pugi::xml_node& cursor, ElementBit element);

// The malicious target kinds "current" 0, "parent" 1, "module" 2, "none" 3, trimmed and compared
// without regard to case; 4 for anything else.
std::int32_t parseMaliciousTargetKind(std::u16string_view text);

// Whether the node has the attribute of that number (exact name) with a value.
bool hasRuleAttribute(const pugi::xml_node& node, int attributeNumber);

// The target operating systems "Windows" 0, "OSX" 1, "Linux" 2, "Any" 3, compared without regard
// to case; -1 for anything else.
std::int32_t parseOsPlatformName(std::u16string_view name);

}  // namespace rulez
