#pragma once

#include <cstdint>
#include <optional>

#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"
#include "rules/model/RuleParameters.h"

namespace rulez
{

// How a ReportIncident action groups its detections: the action's "aggregateOn" ("Computers",
// "Time", "TimeAndComputers"; nothing when empty) with the window "aggregationParameter" of the
// time groupings. Throws utils::xml::ParsingError at the action for an unknown grouping or window.
std::optional<rules::ActionParameter> readReportIncidentGrouping(const pugi::xml_node& action);

// The rule's actions: the "action" elements of "actions", or the first "action" under the rule
// itself, named by the attribute "name" or (the older form) by the element's text, with the
// parameters of ReportIncident and the risk-score increases. No action means TriggerDetection.
// Stops at the first problem, which fills error, and gives false.
bool readActions(const pugi::xml_node& rule, utils::ErrorInfo& error, std::uint32_t& actions,
                 rules::ActionParameters& parameters);

}  // namespace rulez
