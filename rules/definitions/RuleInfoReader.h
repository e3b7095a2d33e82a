#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"
#include "rules/model/RuleActions.h"
#include "rules/model/RuleMetadata.h"

namespace rules
{

// Fills the record from a "rule" element: description, actions (adjusted by the options),
// malicious target, message, sequence or threshold, referenced rules. Every problem is appended
// to errors and reading goes on; the conditions are left to the engine. True when errors is
// empty afterwards (errors collected before count too). refuseOldSyntax refuses the old "body".
bool loadRuleInfo(RuleMetadata& record, pugi::xml_node rule, utils::ErrorInfoList& errors, bool refuseOldSyntax = false,
                  std::optional<RuleActionTypes> actionsOverride = std::nullopt,
                  std::optional<EdrActionsConfig> actionsConfig = std::nullopt);

// The same with the errors folded into one record for the user.
bool loadRuleMetadata(RuleMetadata& record, const pugi::xml_node& rule, utils::ErrorInfo& error,
                      bool refuseOldSyntax = false, std::optional<RuleActionTypes> actionsOverride = std::nullopt,
                      std::optional<EdrActionsConfig> actionsConfig = std::nullopt);

}  // namespace rules

namespace rulez
{

// The score of the node's "severity": a number from 1 to 100, or "Information" 20, "Warning" 55,
// "Threat" 85. Nothing without the element; nothing and an error for any other text.
std::optional<std::int32_t> readSeverity(const pugi::xml_node& node, utils::ErrorInfoList& errors);

// The GUIDs of the "rule-ref" children; an invalid one is reported and left out.
std::vector<boost::uuids::uuid> readRuleRefs(const pugi::xml_node& ruleRefs, utils::ErrorInfoList& errors);

// A GUID in the hyphenated 36-character form, white space around it ignored, letters of either
// case. On failure onError runs once and the result is the nil UUID.
boost::uuids::uuid parseGuidText(std::u16string_view text, const std::function<void()>& onError);
boost::uuids::uuid parseGuidOrNil(std::u16string_view text);

// The description's texts, trimmed; a missing one is empty. Without a description nothing changes.
void readDescriptionTexts(std::string& explanation, std::string& maliciousCauses, std::string& benignCauses,
                          std::string* recommendedActions, const pugi::xml_node& rule);

// The description's MITRE ATT&CK identifiers, split at commas, trimmed and sorted.
std::vector<std::string> readMitreAttackIds(const pugi::xml_node& rule);

// What the rule declares malicious, in lower case: "maliciousTarget"'s "name", else
// "maliciousProcess"'s "process", else "current".
std::u16string getMaliciousProcess(const pugi::xml_node& rule);

}  // namespace rulez
