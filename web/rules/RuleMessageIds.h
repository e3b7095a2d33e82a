#pragma once

#include <cstdint>

namespace web::rule_messages
{

// The localized messages of the rule routes' replies.
inline constexpr std::int32_t checkEmpty = 46;               // "Can't check the rule. Empty request received."
inline constexpr std::int32_t newRuleEmpty = 65;             // "Can't create a new rule. Empty request received."
inline constexpr std::int32_t cannotCreateRule = 66;         // "Can't create the new rule: {0}"
inline constexpr std::int32_t guidForInternalOnly = 115;     // "GUID can be used for internal rules only"
inline constexpr std::int32_t brokenFile = 137;              // "The file has incorrect syntax or ..."
inline constexpr std::int32_t referencesMissing = 190;       // "The following rules provided as reference ..."
inline constexpr std::int32_t incidentRulesEnded = 196;      // "Incident rule creation is no longer possible"
inline constexpr std::int32_t incidentRulesEndedWhy = 197;   // the reason, for "details"
inline constexpr std::int32_t noBody = 198;                  // "No body found"
inline constexpr std::int32_t invalidSyntax = 238;           // "Rule has invalid syntax: {0}"
inline constexpr std::int32_t errorAtLine = 243;             // "{0} (line {1})."
inline constexpr std::int32_t duplicateDescription = 244;    // "Multiple occurrences of the <{0}> node ..."
inline constexpr std::int32_t internalRuleNotUpdated = 306;  // "The internal rule can't be updated."

}  // namespace web::rule_messages

namespace web::rule_bits
{

// The ReportIncident action in a rule's actions mask.
inline constexpr std::uint32_t reportIncident = 1u << 18;
// The stored flag of a silent rule.
inline constexpr std::uint32_t silentRuleFlag = 16;

}  // namespace web::rule_bits
