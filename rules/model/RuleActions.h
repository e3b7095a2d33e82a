#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/vocabulary/rules/RuleActionNames.h"

namespace rules
{

namespace actions
{
inline constexpr std::uint32_t triggerDetection = 1u << 0;
inline constexpr std::uint32_t storeEvent = 1u << 12;
inline constexpr std::uint32_t reportIncident = 1u << 18;
inline constexpr std::uint32_t increaseRiskScore = 1u << 26;
inline constexpr std::uint32_t increaseParentRiskScore = 1u << 27;

// A silent rule only records what it saw.
inline constexpr std::uint32_t silentRule = triggerDetection | storeEvent;

// The actions that get expiration times, and those of them that an administrator's per-rule
// override replaces (all but the three sandbox submissions).
inline constexpr std::uint32_t expiring = 0x1DBED78;
inline constexpr std::uint32_t userControlledResponse = 0xDA6D78;

// What remains of a rule's actions when the administrator turns its responses off: the
// user-controlled responses and both risk-score increases are removed.
inline constexpr std::uint32_t keptWhenResponsesOff = 0xF3259287;
}  // namespace actions

// The administrator's stored choice for one rule's actions.
using RuleActionTypes = std::uint32_t;

// Actions added to and removed from every rule by the server's configuration.
struct EdrActionsConfig
{
    std::uint32_t added = 0;
    std::uint32_t removed = 0;
};

// The final action mask of a rule read with the given options, in this order of precedence: a
// silent rule gets silentRule; an override of 1 turns the responses off; another override
// replaces the user-controlled responses; a configuration adds and removes actions.
std::uint32_t adjustRuleActions(std::uint32_t actions, bool isSilent, std::optional<RuleActionTypes> actionsOverride,
                                std::optional<EdrActionsConfig> actionsConfig) noexcept;

}  // namespace rules

namespace rulez
{

// The flag of an action name, white space around it ignored and letters compared without regard
// to case; 0 for a name that is no action.
std::uint32_t parseActionName(std::u16string_view name) noexcept;
std::uint32_t parseActionName(std::string_view name) noexcept;

// (actions | added) & ~removed, and TriggerDetection alone when nothing remains.
std::uint32_t applyActionsConfig(std::uint32_t added, std::uint32_t removed, std::uint32_t actions) noexcept;

}  // namespace rulez
