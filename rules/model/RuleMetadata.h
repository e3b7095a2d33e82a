#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "events/model/RuleDescription.h"
#include "rules/extended/ExtendedIncidentRuleDefinition.h"
#include "rules/model/RuleParameters.h"

namespace rules
{

// What a rule's XML says about the rule apart from its conditions. It starts with the rule's
// description, which a compiled rule and its alarms share:
//   name, severity (the score, 1 to 100), category, details (the explanation), ruleGuid,
//   flag (the rule is silent), list (MITRE ATT&CK identifiers), text.
struct RuleMetadata : RuleDescription
{
    static constexpr std::int32_t defaultSeverityScore = 55;  // Warning
    static constexpr std::int32_t anyOs = 3;

    RuleMetadata() { severity = defaultSeverityScore; }

    std::u16string message;                // the definition's message
    boost::uuids::uuid accessGroupUuid{};  // nil when read from XML
    std::int32_t os = anyOs;               // 0 Windows, 1 OSX, 2 Linux, 3 any
    std::uint32_t actions = 0;             // action mask; a silent rule's is TriggerDetection | StoreEvent
    ActionParameters actionParameters;
    std::int32_t maliciousTarget = 0;          // 0 current, 1 parent, 2 module, 3 none
    boost::uuids::uuid creatorUuid{};          // nil when read from XML
    boost::uuids::uuid definitionUuid{};       // nil when read from XML
    std::vector<boost::uuids::uuid> ruleRefs;  // the rules this one refers to
    vqr::ExtendedIncidentRuleDefinition parameters;

    const RuleDescription& description() const noexcept { return *this; }
    bool isSilent() const noexcept { return flag; }
};

}  // namespace rules
