#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/RuleVocabulary.h"

namespace rulez
{

// What the conditions of one process scope of an exclusion compare: the values by component and
// property, in the order of the conditions, with the signature-state condition kept apart.
struct ExclusionConditionGroup
{
    bool hasSignatureType = false;
    std::int32_t signatureType = 0;
    std::string signatureComparison;
    std::map<std::pair<std::u16string, std::u16string>, std::vector<std::string>> values;
};

// The simple form of an exclusion that the exclusion record keeps beside its XML.
struct ExclusionDefinitionSummary
{
    std::u16string name;
    std::u16string explanation;
    ExclusionConditionGroup process;
    ExclusionConditionGroup parentProcess;
    ExclusionConditionGroup ancestor;
};

// Fills the summary from an exclusion's "rule" element. False only without a "definition"; other
// problems are appended to errors and reading goes on. A signature state that is neither a state
// name nor a number throws utils::xml::ParsingError.
bool readExclusionDefinitionSummary(ExclusionDefinitionSummary& summary, pugi::xml_node rule,
                                    utils::ErrorInfoList& errors);

// A trimmed text of the description; reported (without position) when missing and required,
// empty, or longer than maxLength, in which case it is still returned whole.
std::u16string readDescriptionText(const pugi::xml_node& description, ElementBit element, std::size_t maxLength,
                                   bool required, utils::ErrorInfoList& errors);

// The conditions of a scope (or of its first "operator") and of the operators directly in it.
bool readConditionGroup(const pugi::xml_node& scope, ExclusionConditionGroup& group);
bool readExclusionCondition(const pugi::xml_node& condition, ExclusionConditionGroup& group);

}  // namespace rulez
