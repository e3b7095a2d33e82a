#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"
#include "rules/extended/AggregationScope.h"
#include "rules/extended/Cardinality.h"
#include "rules/extended/ExtendedIncidentRuleDefinition.h"

namespace rulez
{

// The "cardinality" under the node: each "property" names one of the nine alarm properties
// (exactly) and gives its "value" (not 0). All are 1 without the element. Throws
// utils::xml::ParsingError.
rules::Cardinality readCardinality(const pugi::xml_node& node);

// The scopes of the "aggregateOn" under the node: "Process" 1, "ParentProcess" 2, "Computer" 3,
// named exactly. Throws utils::xml::ParsingError for any other name.
vqr::AggregateOn readAggregateOn(const pugi::xml_node& node);

// The definition's "sequence", or else its "threshold"; nothing for a rule that has neither.
// Such a rule must carry ReportIncident. Problems are appended to errors and give nothing.
vqr::ExtendedIncidentRuleDefinition readRuleParameters(const pugi::xml_node& definition, std::uint32_t actions,
                                                       utils::ErrorInfoList& errors);

// The operation types a rule's "operations" name, first seen first, without repeats; unknown
// types are skipped. A rule that names any also covers process starts and ends.
std::vector<std::uint8_t> readOperationTypes(const pugi::xml_node& document);

// Reads "operator" of a node: "and" clears isOr, "or" or nothing leaves it set; anything else
// fills error and gives false.
bool readLogicalOperator(bool& isOr, const pugi::xml_node& node, utils::ErrorInfo& error);

// Whether a stored rule combines its operations with "and"; false for a text that does not parse.
bool hasAndOperations(std::string_view ruleText);

}  // namespace rulez

namespace rules
{

// The stored-event opcodes of a set of operation types, sorted, without repeats.
std::vector<std::uint8_t> operationTypesToOpcodes(const std::vector<std::uint8_t>& operationTypes);

}  // namespace rules
